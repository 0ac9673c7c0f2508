// One table of operations and their answers, run against every host the
// program can be given: the fake, the POSIX host on a temporary directory and
// the copy-on-write host over each. A host that answers otherwise than the
// others would let a test pass that the real program fails, or the reverse.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/overlay_file_system.h"
#include "host/posix_host.h"
#include "tests/host/posix_host_fixture.h"
#include "tests/support/fake_host.h"

namespace tidemark {
namespace {

// A host with its files set up behind its back. Paths are DOS paths on drive C:.
class HostUnderTest {
 public:
  // Virtual because the test owns each host through a pointer to this base class.
  virtual ~HostUnderTest() = default;
  // The host the rows talk to. The reference is into this object, so it must not be used after the
  // object is gone.
  virtual FileSystem& host() = 0;
  virtual void Put(const std::string& path, const std::string& bytes) = 0;
  virtual void MakeDirectory(const std::string& path) = 0;
  virtual void MakeReadOnly(const std::string& path) = 0;
};

// The fake is both the host under test and the place where its files are set up, so each setup
// call is passed straight on.
class Fake : public HostUnderTest {
 public:
  FileSystem& host() override { return fake_; }
  void Put(const std::string& path, const std::string& bytes) override { fake_.SetFile(path, bytes); }
  void MakeDirectory(const std::string& path) override { fake_.AddDirectory(path); }
  void MakeReadOnly(const std::string& path) override { fake_.SetReadOnly(path, true); }

 protected:
  FakeHost fake_;
};

// Setup goes through the standard library straight to the temporary directory, not through the
// POSIX host, so a fault in the host's own writing can't hide in the starting files.
class Posix : public HostUnderTest {
 public:
  FileSystem& host() override { return posix_.files; }
  void Put(const std::string& path, const std::string& bytes) override {
    // An output stream does not create directories, so without this the file would silently not be
    // written.
    fs::create_directories(OnDisk(path).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of the statement, before the
    // host can read the file.
    std::ofstream(OnDisk(path), std::ios::binary) << bytes;
  }
  void MakeDirectory(const std::string& path) override { fs::create_directories(OnDisk(path)); }
  void MakeReadOnly(const std::string& path) override {
    // Takes away the write permission of owner, group and others and leaves the read permissions
    // as they are.
    fs::permissions(OnDisk(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }

 private:
  fs::path OnDisk(std::string path) const {
    std::replace(path.begin(), path.end(), '\\', '/');
    // C:\MSGS\MDATA.001 becomes MSGS/MDATA.001 under the root. The third character has to go too:
    // with a leading slash the path would be absolute and the join would drop the root. The path
    // must have at least three characters, and its case is kept as written.
    return drive_.root() / path.substr(3);  // after "C:\"
  }
  // Declared before the host, so the drive is set up before the host is built and is torn down
  // after it.
  TempDriveC drive_;
  PosixHost posix_;
};

// Puts the copy-on-write host over another host under test. Only host() is replaced; Put,
// MakeDirectory and MakeReadOnly are inherited and work on the lower host, so the starting files
// are below the overlay and each change made by a row goes through it.
template <typename Real>
class Overlay : public Real {
 public:
  FileSystem& host() override { return overlay_; }

 private:
  // The qualified call is needed: plain host() would give the overlay itself. The base class is
  // complete by the time this member is built, so the lower host is ready.
  OverlayFileSystem overlay_{Real::host()};
};

// A host's name for the test output and a function that builds a new, empty one on each call, so
// that rows can't see each other's changes.
struct HostKind {
  const char* name;
  std::function<std::unique_ptr<HostUnderTest>()> make;
};

// GoogleTest finds this by its name and prints the host's name; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const HostKind& kind, std::ostream* out) { *out << kind.name; }

// The world every row starts from.
void SetUpWorld(HostUnderTest& world) {
  // The lengths of these contents appear in the expected answers: 9 for MDATA.001, 7 for
  // MBASE.001, 2 for MDATA.002 and 6 for LOCKED.TXT. A change here has to be carried into the
  // table.
  world.Put("C:\\MSGS\\MDATA.001", "headers-1");
  world.Put("C:\\MSGS\\MBASE.001", "texts-1");
  world.Put("C:\\MSGS\\MDATA.002", "h2");
  world.Put("C:\\MSGS\\LOCKED.TXT", "locked");
  // Must follow the Put, since there has to be a file whose permissions can change.
  world.MakeReadOnly("C:\\MSGS\\LOCKED.TXT");
  world.MakeDirectory("C:\\EMPTY\\");
}

// What a row saw, one answer to a line.
class Transcript {
 public:
  // Holds a reference only, so the host has to outlive the transcript.
  explicit Transcript(FileSystem& host) : host_(host) {}
  FileSystem& host() { return host_; }
  void Say(const std::string& line) { text_ += line + "\n"; }
  void Code(const std::string& what, int code) { Say(what + " " + std::to_string(code)); }
  // Opens, says the code and, when it opened, the whole file; then closes.
  void Contents(const std::string& path) {
    FileHandle handle = 0;
    const int code = host_.Open(path, OpenMode::kRead, handle);
    if (code != dos::kOk) return Code("read " + path, code);
    // The fill character would show up if a host claimed more bytes than it delivered. A file
    // longer than 64 bytes would be cut off here, so the rows keep their files short.
    std::string bytes(64, '?');
    std::size_t got = 0;
    const int read = host_.Read(handle, 0, bytes.data(), bytes.size(), got);
    host_.Close(handle);
    Say("read " + path + " " + std::to_string(read) + " '" + bytes.substr(0, got) + "'");
  }
  // The names found, sorted (the order differs between hosts by design).
  void Found(const std::string& pattern) {
    // The names are printed whatever the code is, so a host that leaves the old entry in place
    // shows "stale" in its line and fails the row.
    std::vector<std::string> names{"stale"};
    Listing listing = Listing::kMatches;
    const int code = host_.FindFiles(pattern, names, listing);
    std::sort(names.begin(), names.end());
    // The enumerator's value is the index, so the order must stay that of Listing. The index is
    // used only when the code is kOk.
    static constexpr const char* kListings[] = {"matches", "no match", "no directory"};
    std::string line = "find " + pattern + " " + std::to_string(code);
    if (code == dos::kOk) line += std::string(" ") + kListings[static_cast<int>(listing)];
    for (const std::string& name : names) line += " " + name;
    Say(line);
  }
  // Stat's own answer: the code and, when it answered, what the name holds and its size.
  void Holds(const std::string& path, Look look) {
    FileStat stat;
    // A name that holds nothing must come back with size 0. If a host left the field alone, the
    // line would end in 99.
    stat.size = 99;
    const int code = host_.Stat(path, stat, look, Ask::kBasics);
    // Indexed by the value of holds, so the words must keep the order of its enumerators.
    static constexpr const char* kHolds[] = {"nothing", "file", "dangling link", "link loop", "other"};
    std::string line = "holds " + path + " " + std::to_string(code);
    if (code == dos::kOk) line += std::string(" ") + kHolds[static_cast<int>(stat.holds)] + " " + std::to_string(stat.size);
    Say(line);
  }
  // The listing's code and its entries, sorted: the name, "file" for an ordinary one, and a size where it has one.
  void Listed(const std::string& path, const std::string& sized) {
    // One old entry with its flags set, to show that the host clears the list, also when the
    // directory is missing.
    std::vector<DirectoryEntry> entries{{"stale", true, true, true, 0}};
    const int code = host_.ListDirectory(path, sized, entries);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    std::string line = "list " + path + " sizing " + sized + " " + std::to_string(code);
    for (const DirectoryEntry& entry : entries) {
      line += " " + entry.name + (entry.ordinary ? " file" : "");
      // An entry that was not asked for has no size, which is different from size 0: sizing
      // MDATA.* gives "MBASE.001 file" but "MDATA.001 file 9".
      if (entry.size) line += " " + std::to_string(*entry.size);
    }
    Say(line);
  }
  const std::string& text() const { return text_; }

 private:
  FileSystem& host_;
  std::string text_;
};

// One case of the contract: a title for failure messages, the calls to make, and the whole
// transcript they must produce, compared as one string down to the last line break.
struct Row {
  const char* what;
  std::function<void(Transcript&)> run;
  const char* answers;
};

// Opens, writes, asks for the length and closes, with each code put in the transcript. A failed
// open ends it after one line, since there is no handle to close. The length is that of the whole
// file after the write, not the number of bytes written.
void Write(Transcript& t, const std::string& path, OpenMode mode, uint64_t offset, const std::string& bytes) {
  FileHandle handle = 0;
  const int open = t.host().Open(path, mode, handle);
  t.Code("open " + path, open);
  if (open != dos::kOk) return;
  t.Code("write", t.host().Write(handle, offset, bytes.data(), bytes.size()));
  uint64_t length = 0;
  t.Code("length", t.host().Length(handle, length));
  t.Say("is " + std::to_string(length));
  t.Code("close", t.host().Close(handle));
}

// The answers spell the codes as plain numbers, so a changed constant fails the table too: 52 is a
// bad file number, 53 file not found, 58 file already exists, 64 a bad file name, 75 an access
// error and 76 path not found. Only calls through the transcript's host count, and each row begins
// with a new world, so the order of rows does not matter.
const Row kRows[] = {
    {"names match without case, either separator",
     [](Transcript& t) {
       t.Contents("c:/msgs/mdata.001");
       t.Contents("C:\\Msgs\\MData.001");
     },
     "read c:/msgs/mdata.001 0 'headers-1'\n"
     "read C:\\Msgs\\MData.001 0 'headers-1'\n"},
    {"what is missing",
     [](Transcript& t) {
       FileHandle handle = 0;
       t.Code("open missing file", t.host().Open("C:\\MSGS\\NONE.001", OpenMode::kRead, handle));
       t.Code("open in missing directory", t.host().Open("C:\\NODIR\\NONE.001", OpenMode::kRead, handle));
       // Opening for writing may create a file but not its directory.
       t.Code("create in missing directory", t.host().Open("C:\\NODIR\\NEW.001", OpenMode::kReadWrite, handle));
       t.Code("exists file", PresenceOf(t.host(), "C:\\MSGS\\MDATA.001"));
       t.Code("exists missing", PresenceOf(t.host(), "C:\\MSGS\\NONE.001"));
       t.Code("exists in missing directory", PresenceOf(t.host(), "C:\\NODIR\\NONE.001"));
       uint64_t size = 0;
       t.Code("size missing", SizeOf(t.host(), "C:\\MSGS\\NONE.001", size));
       FileStat stat;
       t.Code("stat missing", StatOf(t.host(), "C:\\MSGS\\NONE.001", stat));
       t.Code("writable directory", t.host().CheckDirectoryWritable("C:\\MSGS\\"));
       t.Code("writable missing directory", t.host().CheckDirectoryWritable("C:\\NODIR\\"));
     },
     "open missing file 53\n"
     "open in missing directory 76\n"
     "create in missing directory 76\n"
     "exists file 58\n"
     "exists missing 53\n"
     "exists in missing directory 76\n"
     "size missing 53\n"
     "stat missing 53\n"
     "writable directory 0\n"
     "writable missing directory 76\n"},
    {"what a name holds, by one look",
     [](Transcript& t) {
       // Both ways of looking must agree. The first pass also gives a host the chance to remember
       // the directory, which the write after the loop then puts to the test.
       for (Look look : {Look::kCached, Look::kConfirmMissing}) {
         t.Holds("C:\\MSGS\\mdata.001", look);
         // A missing file in an existing directory is an answer, code 0 and "nothing"; a missing
         // directory is an error, 76.
         t.Holds("C:\\MSGS\\NONE.001", look);
         // A directory is "other" and has size 0 on each host.
         t.Holds("C:\\EMPTY", look);
         t.Holds("C:\\NODIR\\NONE.001", look);
         t.Holds("C:\\MSGS\\A<B.001", look);
       }
       // A file this host made after its directory was looked at is seen at once.
       Write(t, "C:\\MSGS\\LATE.001", OpenMode::kReadWrite, 0, "late");
       t.Holds("C:\\MSGS\\LATE.001", Look::kCached);
     },
     "holds C:\\MSGS\\mdata.001 0 file 9\n"
     "holds C:\\MSGS\\NONE.001 0 nothing 0\n"
     "holds C:\\EMPTY 0 other 0\n"
     "holds C:\\NODIR\\NONE.001 76\n"
     "holds C:\\MSGS\\A<B.001 64\n"
     "holds C:\\MSGS\\mdata.001 0 file 9\n"
     "holds C:\\MSGS\\NONE.001 0 nothing 0\n"
     "holds C:\\EMPTY 0 other 0\n"
     "holds C:\\NODIR\\NONE.001 76\n"
     "holds C:\\MSGS\\A<B.001 64\n"
     "open C:\\MSGS\\LATE.001 0\n"
     "write 0\n"
     "length 0\n"
     "is 4\n"
     "close 0\n"
     "holds C:\\MSGS\\LATE.001 0 file 4\n"},
    {"writes in place, past the end, appended and new",
     [](Transcript& t) {
       // Two bytes are changed in place: "headers-1" becomes "hEAders-1" and the length stays 9.
       Write(t, "C:\\MSGS\\MDATA.001", OpenMode::kReadWrite, 1, "EA");
       // The file has 7 bytes and the write is at offset 9, so there is a gap of two bytes and the
       // length becomes 10.
       Write(t, "C:\\MSGS\\MBASE.001", OpenMode::kReadWrite, 9, "!");
       // Append ignores the offset 0: "h2" becomes "h2+".
       Write(t, "C:\\MSGS\\MDATA.002", OpenMode::kAppend, 0, "+");
       Write(t, "C:\\MSGS\\NEW.TXT", OpenMode::kReadWrite, 0, "new");
       t.Contents("C:\\MSGS\\MDATA.001");
       t.Contents("C:\\MSGS\\MDATA.002");
       t.Contents("C:\\MSGS\\NEW.TXT");
       uint64_t size = 0;
       t.Code("size", SizeOf(t.host(), "C:\\MSGS\\MBASE.001", size));
       t.Say("is " + std::to_string(size));
     },
     "open C:\\MSGS\\MDATA.001 0\nwrite 0\nlength 0\nis 9\nclose 0\n"
     "open C:\\MSGS\\MBASE.001 0\nwrite 0\nlength 0\nis 10\nclose 0\n"
     "open C:\\MSGS\\MDATA.002 0\nwrite 0\nlength 0\nis 3\nclose 0\n"
     "open C:\\MSGS\\NEW.TXT 0\nwrite 0\nlength 0\nis 3\nclose 0\n"
     "read C:\\MSGS\\MDATA.001 0 'hEAders-1'\n"
     "read C:\\MSGS\\MDATA.002 0 'h2+'\n"
     "read C:\\MSGS\\NEW.TXT 0 'new'\n"
     "size 0\nis 10\n"},
    {"handles used for what they were not opened for",
     [](Transcript& t) {
       FileHandle handle = 0;
       t.Code("open", t.host().Open("C:\\MSGS\\MDATA.001", OpenMode::kRead, handle));
       t.Code("write to a read handle", t.host().Write(handle, 0, "x", 1));
       char byte = 0;
       std::size_t got = 0;
       // Reading at offset 100 of a 9-byte file is no error. It answers 0 and delivers no bytes,
       // and callers tell the end of the file by that.
       t.Code("read past the end", t.host().Read(handle, 100, &byte, 1, got));
       t.Say("got " + std::to_string(got));
       t.Code("close", t.host().Close(handle));
       t.Code("open to append", t.host().Open("C:\\MSGS\\MDATA.001", OpenMode::kAppend, handle));
       t.Code("read from an append handle", t.host().Read(handle, 0, &byte, 1, got));
       t.Code("close", t.host().Close(handle));
       // Neither misused handle changed the file.
       t.Contents("C:\\MSGS\\MDATA.001");
     },
     "open 0\nwrite to a read handle 52\nread past the end 0\ngot 0\nclose 0\n"
     "open to append 0\nread from an append handle 52\nclose 0\n"
     "read C:\\MSGS\\MDATA.001 0 'headers-1'\n"},
    {"a read-only file",
     [](Transcript& t) {
       FileHandle handle = 0;
       t.Code("open for writing", t.host().Open("C:\\MSGS\\LOCKED.TXT", OpenMode::kReadWrite, handle));
       t.Code("open for appending", t.host().Open("C:\\MSGS\\LOCKED.TXT", OpenMode::kAppend, handle));
       FileStat stat;
       // The read-only state has to be asked for; with a basic Stat the flag stays false even for
       // this file.
       t.Code("stat", StatOf(t.host(), "C:\\MSGS\\LOCKED.TXT", stat, Ask::kReadOnly));
       t.Say(stat.readOnly ? "read-only" : "writable");
       t.Contents("C:\\MSGS\\LOCKED.TXT");
     },
     "open for writing 75\nopen for appending 75\nstat 0\nread-only\nread C:\\MSGS\\LOCKED.TXT 0 'locked'\n"},
    {"create new",
     [](Transcript& t) {
       // The name differs from MDATA.001 only in case, so it counts as taken and nothing is
       // written.
       Write(t, "C:\\MSGS\\mdata.001", OpenMode::kCreateNew, 0, "x");
       Write(t, "C:\\MSGS\\FRESH.NEW", OpenMode::kCreateNew, 0, "fresh");
       // The second attempt must be refused without emptying the file, which still reads "fresh"
       // below.
       Write(t, "C:\\MSGS\\FRESH.NEW", OpenMode::kCreateNew, 0, "again");
       t.Contents("C:\\MSGS\\FRESH.NEW");
     },
     "open C:\\MSGS\\mdata.001 58\n"
     "open C:\\MSGS\\FRESH.NEW 0\nwrite 0\nlength 0\nis 5\nclose 0\n"
     "open C:\\MSGS\\FRESH.NEW 58\n"
     "read C:\\MSGS\\FRESH.NEW 0 'fresh'\n"},
    {"rename and remove",
     [](Transcript& t) {
       FileStat before, after;
       t.Code("stat", StatOf(t.host(), "C:\\MSGS\\MDATA.001", before));
       // A refused rename has to leave both files alone: the later rename uses the same source and
       // would fail otherwise.
       t.Code("rename onto a file", t.host().Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\mdata.002"));
       t.Code("rename a missing file", t.host().Rename("C:\\MSGS\\NONE.001", "C:\\MSGS\\X.001"));
       t.Code("rename", t.host().Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\MD001.BAK"));
       t.Code("exists old name", PresenceOf(t.host(), "C:\\MSGS\\MDATA.001"));
       t.Code("stat new name", StatOf(t.host(), "C:\\MSGS\\MD001.BAK", after));
       // Identity follows the file, not the name. This rules out a host that renames by copying
       // into a new file.
       t.Say(after.identity == before.identity ? "same file" : "another file");
       t.Say("size " + std::to_string(after.size));
       t.Contents("C:\\MSGS\\MD001.BAK");
       t.Code("remove a missing file", t.host().Remove("C:\\MSGS\\NONE.001"));
       t.Code("remove", t.host().Remove("C:\\MSGS\\MD001.BAK"));
       t.Code("remove again", t.host().Remove("C:\\MSGS\\MD001.BAK"));
     },
     "stat 0\nrename onto a file 58\nrename a missing file 53\nrename 0\nexists old name 53\n"
     "stat new name 0\nsame file\nsize 9\nread C:\\MSGS\\MD001.BAK 0 'headers-1'\n"
     "remove a missing file 53\nremove 0\nremove again 53\n"},
    {"replace",
     [](Transcript& t) {
       FileStat source, replaced;
       // The identity has to be taken before the replace, because the source name no longer exists
       // after it.
       t.Code("stat source", StatOf(t.host(), "C:\\MSGS\\MDATA.002", source));
       // With no source the target must stay as it was.
       t.Code("replace from a missing file", t.host().Replace("C:\\MSGS\\NONE.001", "C:\\MSGS\\MDATA.001"));
       t.Code("replace", t.host().Replace("C:\\MSGS\\MDATA.002", "C:\\MSGS\\mdata.001"));
       t.Code("exists source", PresenceOf(t.host(), "C:\\MSGS\\MDATA.002"));
       t.Code("stat target", StatOf(t.host(), "C:\\MSGS\\MDATA.001", replaced));
       t.Say(replaced.identity == source.identity ? "the source's file" : "another file");
       t.Contents("C:\\MSGS\\MDATA.001");
       // Unlike Rename, Replace takes a target whether it exists or not.
       t.Code("replace onto a free name", t.host().Replace("C:\\MSGS\\MDATA.001", "C:\\MSGS\\MDATA.009"));
       t.Contents("C:\\MSGS\\MDATA.009");
     },
     "stat source 0\nreplace from a missing file 53\nreplace 0\nexists source 53\nstat target 0\n"
     "the source's file\nread C:\\MSGS\\MDATA.001 0 'h2'\nreplace onto a free name 0\n"
     "read C:\\MSGS\\MDATA.009 0 'h2'\n"},
    {"moves into another directory and onto names no file can have",
     [](Transcript& t) {
       // Moved there and back, under a new name the second time, so a host that keeps its own
       // record of changes has to follow the file through two directories.
       t.Code("rename into another directory", t.host().Rename("C:\\MSGS\\MDATA.002", "C:\\EMPTY\\MDATA.002"));
       t.Code("rename back", t.host().Rename("C:\\EMPTY\\MDATA.002", "c:/msgs/MD002.BAK"));
       t.Contents("C:\\MSGS\\MD002.BAK");
       t.Code("rename onto a bad name", t.host().Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\BAD*.001"));
       t.Code("replace onto a bad name", t.host().Replace("C:\\MSGS\\MDATA.001", "C:\\MSGS\\WHAT?.001"));
       // A path that ends in a backslash has no file name, which makes it a bad name rather than a
       // directory error.
       t.Code("rename onto no name", t.host().Rename("C:\\MSGS\\MDATA.001", "C:\\MSGS\\"));
       t.Code("rename into a missing directory", t.host().Rename("C:\\MSGS\\MDATA.001", "C:\\NODIR\\MDATA.001"));
       // After four refused moves the source is still in place with its contents.
       t.Contents("C:\\MSGS\\MDATA.001");
     },
     "rename into another directory 0\nrename back 0\nread C:\\MSGS\\MD002.BAK 0 'h2'\n"
     "rename onto a bad name 64\nreplace onto a bad name 64\nrename onto no name 64\n"
     "rename into a missing directory 76\nread C:\\MSGS\\MDATA.001 0 'headers-1'\n"},
    {"links, free space and permissions",
     [](Transcript& t) {
       // A link that can be made is 0 or, where the host makes none, 5: the rows of each host differ there.
       t.Code("link a missing file", t.host().Link("C:\\MSGS\\NONE.001", "C:\\MSGS\\MD009.BAK"));
       t.Code("link onto a file", t.host().Link("C:\\MSGS\\MDATA.001", "C:\\MSGS\\mbase.001"));
       uint64_t free = 0;
       t.Code("free space", t.host().FreeSpace("C:\\MSGS\\", free));
       // The amount differs from host to host and from run to run, so only whether there is room
       // goes into the transcript.
       t.Say(free > 0 ? "some room" : "no room");
       t.Code("free space of no directory", t.host().FreeSpace("C:\\NODIR\\", free));
       // A missing file on either side gives 53, whether it is the model or the one to be changed.
       t.Code("permissions of a missing model", t.host().CopyPermissions("C:\\MSGS\\NONE.001", "C:\\MSGS\\MDATA.002"));
       t.Code("permissions onto a missing file", t.host().CopyPermissions("C:\\MSGS\\MDATA.001", "C:\\MSGS\\NONE.001"));
       t.Code("permissions", t.host().CopyPermissions("C:\\MSGS\\MDATA.001", "C:\\MSGS\\MDATA.002"));
       // Copying permissions must not touch the contents.
       t.Contents("C:\\MSGS\\MDATA.002");
     },
     "link a missing file 53\nlink onto a file 58\nfree space 0\nsome room\nfree space of no directory 76\n"
     "permissions of a missing model 53\npermissions onto a missing file 53\npermissions 0\n"
     "read C:\\MSGS\\MDATA.002 0 'h2'\n"},
    {"directory search",
     [](Transcript& t) {
       t.Found("C:\\MSGS\\MDATA.*");
       t.Found("C:\\MSGS\\mbase.001");
       t.Found("C:\\MSGS\\MBASE.002");
       // An empty directory and a missing one both give code 0. Only the listing value tells them
       // apart.
       t.Found("C:\\EMPTY\\MDATA.*");
       t.Found("C:\\NODIR\\MDATA.*");
       // The same pattern is searched again after one file was added and one removed, so a host
       // that answers from an old listing fails: 001 and 002 must turn into 002 and 003.
       Write(t, "C:\\MSGS\\MDATA.003", OpenMode::kReadWrite, 0, "3");
       t.Code("remove", t.host().Remove("C:\\MSGS\\MDATA.001"));
       t.Found("C:\\MSGS\\MDATA.*");
     },
     "find C:\\MSGS\\MDATA.* 0 matches MDATA.001 MDATA.002\n"
     "find C:\\MSGS\\mbase.001 0 matches MBASE.001\n"
     "find C:\\MSGS\\MBASE.002 0 no match\n"
     "find C:\\EMPTY\\MDATA.* 0 no match\n"
     "find C:\\NODIR\\MDATA.* 0 no directory\n"
     "open C:\\MSGS\\MDATA.003 0\nwrite 0\nlength 0\nis 1\nclose 0\n"
     "remove 0\n"
     "find C:\\MSGS\\MDATA.* 0 matches MDATA.002 MDATA.003\n"},
    {"a directory listing sizes the files asked for",
     [](Transcript& t) {
       // The second argument chooses which files get a size, not which are listed: each file in
       // the directory appears either way.
       t.Listed("C:\\MSGS\\", "MDATA.*");
       t.Listed("c:/msgs/", "*.*");
       t.Listed("C:\\EMPTY\\", "*.*");
       // Here a missing directory is an error code, 76, where the search answers 0 and "no
       // directory".
       t.Listed("C:\\NODIR\\", "*.*");
     },
     "list C:\\MSGS\\ sizing MDATA.* 0 LOCKED.TXT file MBASE.001 file MDATA.001 file 9 MDATA.002 file 2\n"
     "list c:/msgs/ sizing *.* 0 LOCKED.TXT file 6 MBASE.001 file 7 MDATA.001 file 9 MDATA.002 file 2\n"
     "list C:\\EMPTY\\ sizing *.* 0\n"
     "list C:\\NODIR\\ sizing *.* 76\n"},
    {"syncs and the directory lock",
     [](Transcript& t) {
       FileHandle handle = 0;
       t.Code("open", t.host().Open("C:\\MSGS\\MDATA.001", OpenMode::kReadWrite, handle));
       t.Code("sync", t.host().Sync(handle));
       t.Code("close", t.host().Close(handle));
       t.Code("close again", t.host().Close(handle));
       t.Code("sync directory", t.host().SyncDirectory("C:\\MSGS\\"));
       t.Code("sync file system", t.host().SyncFileSystem("C:\\MSGS\\"));
       LockHandle first = 0, second = 0;
       t.Code("lock", t.host().LockDirectory("C:\\MSGS\\", 0, first));
       // The path names a file, but the lock belongs to its directory, so this is the lock already
       // held and the handle is the same.
       t.Code("lock again", t.host().LockDirectory("C:\\MSGS\\MDATA.001", 0, second));
       t.Say(first == second ? "the same lock" : "another lock");
       // One unlock for each lock taken.
       t.host().UnlockDirectory(second);
       t.host().UnlockDirectory(first);
     },
     "open 0\nsync 0\nclose 0\nclose again 52\nsync directory 0\nsync file system 0\n"
     "lock 0\nlock again 0\nthe same lock\n"},
};

class HostContract : public ::testing::TestWithParam<HostKind> {};

// Plays the whole table on one host. A mismatch does not end the loop, so one run shows each row
// on which the host differs.
TEST_P(HostContract, AnswersEveryRowOfTheTableAsTheTableSays) {
  for (const Row& row : kRows) {
    // Adds the row's title to a failure, which would otherwise show only two long strings.
    SCOPED_TRACE(row.what);
    // Declared before the transcript, which refers to the host inside it, and so destroyed after
    // it.
    std::unique_ptr<HostUnderTest> world = GetParam().make();
    // Has to run before the first call to the host, because the files are put in place without the
    // host knowing.
    SetUpWorld(*world);
    Transcript transcript(world->host());
    row.run(transcript);
    EXPECT_EQ(transcript.text(), row.answers);
  }
}

// Runs the contract once for each of the four hosts. The last argument makes the host's name part
// of the test's name, so each name must be unique and made only of characters GoogleTest accepts
// there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostContract,
    ::testing::Values(HostKind{"Fake", [] { return std::make_unique<Fake>(); }},
                      HostKind{"Posix", [] { return std::make_unique<Posix>(); }},
                      HostKind{"OverlayOverFake", [] { return std::make_unique<Overlay<Fake>>(); }},
                      HostKind{"OverlayOverPosix", [] { return std::make_unique<Overlay<Posix>>(); }}),
    [](const ::testing::TestParamInfo<HostKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidemark
