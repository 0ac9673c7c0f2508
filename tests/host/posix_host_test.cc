// The POSIX host: names, codes, files, the directory search and the console.
#include "host/posix_host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/posix_mapped_window.h"
#include "tests/host/posix_host_fixture.h"
#include "tests/support/search.h"

namespace tidemark {
namespace {

TEST_F(PosixHostTest, ComponentsMatchWithoutCaseAndExactWins) {
  Put("Msgs/mdata.001", "lower");
  Put("Msgs/MDATA.001", "upper");
  Put("Msgs/MBase.001", "text");
  EXPECT_EQ(ReadAll("C:\\MSGS\\mdata.001"), "lower");
  EXPECT_EQ(ReadAll("c:/msgs/MDATA.001"), "upper");
  EXPECT_EQ(ReadAll("C:\\msgs/mbase.001"), "text");
  EXPECT_EQ(ReadAll((root_ / "MSGS" / "MBASE.001").string()), "text");
  EXPECT_EQ(ReadAll("C:MSGS\\\\MBASE.001"), "text");
  fs::create_directory_symlink("Msgs", root_ / "Linked");
  EXPECT_EQ(ReadAll("C:\\LINKED\\mbase.001"), "text");
  EXPECT_EQ(ReadAll("C:\\Linked\\MBASE.001"), "text");
}

// A file the program only reads keeps its access time, where a plain read would have set it.
TEST_F(PosixHostTest, AReadLeavesTheAccessTimeAlone) {
  Put("MDATA.001", "headers");
  const fs::path file = root_ / "MDATA.001";
  constexpr time_t kLongAgo = 1000000000;  // before the file's modification time
  auto setLongAgo = [&] {
    const timespec times[2] = {{kLongAgo, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  auto accessed = [&] {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_atim.tv_sec;
  };
  setLongAgo();
  EXPECT_EQ(Get("MDATA.001"), "headers");
  if (accessed() == kLongAgo) GTEST_SKIP() << "this file system sets no access time on a read";
  setLongAgo();
  EXPECT_EQ(ReadAll("C:\\MDATA.001"), "headers");
  EXPECT_EQ(accessed(), kLongAgo);
}

TEST_F(PosixHostTest, DriveNeedsItsVariable) {
  Put("A.TXT", "a");
  ::unsetenv("TIDEMARK_DRIVE_Q");
  EXPECT_EQ(PresenceOf(host_, "Q:\\A.TXT"), dos::kPathNotFound);
  FileHandle handle = -1;
  EXPECT_EQ(host_.Open("q:A.TXT", OpenMode::kReadWrite, handle), dos::kPathNotFound);
  ::setenv("TIDEMARK_DRIVE_Q", root_.c_str(), 1);
  EXPECT_EQ(PresenceOf(host_, "q:\\a.txt"), dos::kFileAlreadyExists);
  ::unsetenv("TIDEMARK_DRIVE_Q");
}

TEST_F(PosixHostTest, ReplacedFileKeepsItsHostName) {
  Put("mdata.007", "old");
  ASSERT_EQ(host_.Rename("C:\\MData.007", "C:\\MD007.BAK"), dos::kOk);
  EXPECT_EQ(HostNames(), (Names{"MD007.BAK"}));
  ASSERT_EQ(Create("C:\\MData.007"), dos::kOk);
  ASSERT_EQ(Create("C:\\New.Txt"), dos::kOk);
  EXPECT_EQ(HostNames(), (Names{"MD007.BAK", "New.Txt", "mdata.007"}));

  Put("mbase.007", "text");
  ASSERT_EQ(host_.Remove("C:\\MBASE.007"), dos::kOk);
  ASSERT_EQ(host_.Rename("C:\\MD007.BAK", "C:\\MBase.007"), dos::kOk);
  EXPECT_EQ(HostNames(), (Names{"New.Txt", "mbase.007", "mdata.007"}));
  EXPECT_EQ(Get("mbase.007"), "old");
}

TEST_F(PosixHostTest, SeesFilesOthersCreateAfterItListedTheDirectory) {
  Put("M/A.TXT", "");
  EXPECT_EQ(PresenceOf(host_, "C:\\M\\other.dat"), dos::kFileNotFound);
  ASSERT_EQ(Create("C:\\M\\B.TXT"), dos::kOk);
  Put("M/Other.Dat", "x");
  EXPECT_EQ(PresenceOf(host_, "C:\\M\\OTHER.DAT"), dos::kFileAlreadyExists);
  // Renamed behind the host's back with the directory's modification time put back: its change time tells.
  auto listed = fs::last_write_time(root_ / "M");
  fs::rename(root_ / "M" / "Other.Dat", root_ / "M" / "oTHER.dAT");
  fs::last_write_time(root_ / "M", listed);
  EXPECT_EQ(ReadAll("C:\\M\\OTHER.DAT"), "x");
  fs::remove(root_ / "M" / "oTHER.dAT");
  EXPECT_EQ(PresenceOf(host_, "C:\\M\\OTHER.DAT"), dos::kFileNotFound);
}

// A name asked for as the host spells it is found by one look at the name itself; the cache is
// still asked when that look misses, and where it holds the name in another spelling.
TEST_F(PosixHostTest, ExactSpellingsAndOtherCasesSeenAfterChangesBehindTheHostsBack) {
  Put("M/MData.001", "first");
  Put("M/MBase.001", "text");
  EXPECT_EQ(PresenceOf(host_, "C:\\M\\NONE.001"), dos::kFileNotFound);  // lists the directory
  ::usleep(20'000);  // past any clock tick of the file system's times
  fs::rename(root_ / "M" / "MData.001", root_ / "M" / "mdata.001");
  EXPECT_EQ(ReadAll("C:\\M\\MData.001"), "first");
  Put("M/MBASE.001", "exact");
  ::usleep(20'000);
  EXPECT_EQ(ReadAll("C:\\M\\MBASE.001"), "exact");
  EXPECT_EQ(ReadAll("C:\\M\\MBase.001"), "text");
  fs::remove(root_ / "M" / "mdata.001");
  EXPECT_EQ(PresenceOf(host_, "C:\\M\\MData.001"), dos::kFileNotFound);
  EXPECT_EQ(ReadAll("C:\\m\\MBASE.001"), "exact");
  // Opened for writing in another spelling, the file there is written, no other made.
  Put("N/mdata.002", "x");
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kAppend}) {
    FileHandle handle = -1;
    ASSERT_EQ(host_.Open("C:\\N\\MDATA.002", mode, handle), dos::kOk);
    ASSERT_EQ(host_.Write(handle, 1, "y", 1), dos::kOk);
    host_.Close(handle);
  }
  EXPECT_EQ(HostNames("N"), Names{"mdata.002"});
  EXPECT_EQ(Get("N/mdata.002"), "xyy");
}

TEST_F(PosixHostTest, NamesDifferingOnlyInCaseAreOneDosName) {
  Put("M/mdata.001", "lower");
  Put("M/MDATA.001", "upper");
  Put("M/MBASE.001", "");
  Names names;
  EXPECT_EQ(Search(host_, "C:\\M\\MDATA.*", names), Listing::kMatches);
  EXPECT_EQ(names, Names{"MDATA.001"});
  EXPECT_EQ(ReadAll("C:\\M\\mdata.001"), "lower");
  EXPECT_EQ(ReadAll("C:\\M\\MDATA.001"), "upper");
  ASSERT_EQ(host_.Remove("C:\\M\\MDATA.001"), dos::kOk);
  EXPECT_EQ(HostNames("M"), (Names{"MBASE.001", "mdata.001"}));
  EXPECT_EQ(ReadAll("C:\\M\\MDATA.001"), "lower");
  EXPECT_EQ(Search(host_, "C:\\M\\MDATA.*", names), Listing::kMatches);
  EXPECT_EQ(names, Names{"MDATA.001"});
}

TEST_F(PosixHostTest, RenameRefusesAnExistingTarget) {
  Put("MDATA.001", "a");
  Put("md001.bak", "b");
  EXPECT_EQ(host_.Rename("C:\\MDATA.001", "C:\\MD001.BAK"), dos::kFileAlreadyExists);
  EXPECT_EQ(host_.Rename("C:\\MDATA.001", "C:\\md001.bak"), dos::kFileAlreadyExists);
  EXPECT_EQ(host_.Rename("C:\\MDATA.001", "C:\\mdata.001"), dos::kFileAlreadyExists);
  EXPECT_EQ(host_.Rename("C:\\MDATA.002", "C:\\X"), dos::kFileNotFound);
  EXPECT_EQ(host_.Rename("C:\\MDATA.001", "C:\\NODIR\\X"), dos::kPathNotFound);
  EXPECT_EQ(HostNames(), (Names{"MDATA.001", "md001.bak"}));
  EXPECT_EQ(Get("md001.bak"), "b");
}

// A hard link is a second name of the same file: writes through one show in
// the other, and the live name stays while the backup name is made.
TEST_F(PosixHostTest, LinkGivesTheFileASecondName) {
  Put("MData.001", "abc");
  Put("md002.bak", "old");
  ASSERT_EQ(host_.Link("C:\\MDATA.001", "C:\\MD001.BAK"), dos::kOk);
  FileStat live, backup;
  ASSERT_EQ(StatOf(host_, "C:\\MDATA.001", live), dos::kOk);
  ASSERT_EQ(StatOf(host_, "C:\\MD001.BAK", backup), dos::kOk);
  EXPECT_EQ(live.identity, backup.identity);
  Put("MData.001", "abcdef");
  EXPECT_EQ(Get("MD001.BAK"), "abcdef");
  EXPECT_EQ(host_.Link("C:\\MDATA.001", "C:\\MD002.BAK"), dos::kFileAlreadyExists);
  EXPECT_EQ(host_.Link("C:\\MDATA.009", "C:\\MD009.BAK"), dos::kFileNotFound);
  EXPECT_EQ(Get("md002.bak"), "old");
  // The search sees the new name at once.
  std::vector<std::string> names;
  EXPECT_EQ(Search(host_, "C:\\MD001.*", names), Listing::kMatches);
  EXPECT_EQ(names, (Names{"MD001.BAK"}));
}

TEST_F(PosixHostTest, FreeSpaceAndPermissionsCopiedFromAModel) {
  uint64_t free = 0;
  ASSERT_EQ(host_.FreeSpace("C:\\", free), dos::kOk);
  EXPECT_GT(free, 0u);
  EXPECT_EQ(host_.FreeSpace("C:\\NODIR\\", free), dos::kPathNotFound);
  Put("MData.001", "live");
  Put("MDNEW.001", "new");
  fs::permissions(root_ / "MData.001", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::permissions(root_ / "MDNEW.001", fs::perms::owner_all | fs::perms::others_all);
  ASSERT_EQ(host_.CopyPermissions("C:\\MDATA.001", "C:\\MDNEW.001"), dos::kOk);
  EXPECT_EQ(fs::status(root_ / "MDNEW.001").permissions(), fs::status(root_ / "MData.001").permissions());
  EXPECT_EQ(host_.CopyPermissions("C:\\MDATA.001", "C:\\MBNEW.001"), dos::kFileNotFound);
}

TEST_F(PosixHostTest, ExistsAndRemoveCodes) {
  Put("Msgs/FILE.TXT", "");
  fs::create_directory(root_ / "Msgs" / "SUB");
  fs::create_symlink(root_ / "Msgs" / "GONE", root_ / "Msgs" / "DANGLE");
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"C:\\MSGS\\file.txt", dos::kFileAlreadyExists},
      {"C:\\MSGS\\NONE.TXT", dos::kFileNotFound},
      {"C:\\MSGS\\DANGLE", dos::kFileNotFound},
      {"C:\\NODIR\\FILE.TXT", dos::kPathNotFound},
      {"C:\\MSGS\\FILE.TXT\\X", dos::kPathNotFound},
      {"C:\\MSGS\\SUB", dos::kPathFileAccess},
      {"", dos::kBadFileName},
      {"C:\\MSGS\\", dos::kBadFileName},
      {"C:\\MSGS\\A*B", dos::kBadFileName},
      {"C:\\MSGS\\A?B", dos::kBadFileName},
      {"C:\\MS|GS\\A", dos::kBadFileName},
  };
  for (const Case& c : cases) EXPECT_EQ(PresenceOf(host_, c.path), c.code) << c.path;
  EXPECT_EQ(host_.Remove("C:\\MSGS\\SUB"), dos::kPathFileAccess);
  EXPECT_EQ(host_.Remove("C:\\MSGS\\NONE"), dos::kFileNotFound);
  EXPECT_EQ(host_.Remove("C:\\NODIR\\NONE"), dos::kPathNotFound);
  EXPECT_EQ(host_.Remove("C:\\msgs\\file.TXT"), dos::kOk);
  EXPECT_EQ(PresenceOf(host_, "C:\\MSGS\\FILE.TXT"), dos::kFileNotFound);
}

TEST_F(PosixHostTest, OpenReadWriteAppendAndLength) {
  FileHandle handle = -1;
  EXPECT_EQ(host_.Open("C:\\NEW.DAT", OpenMode::kRead, handle), dos::kFileNotFound);
  EXPECT_EQ(host_.Open("C:\\NODIR\\NEW.DAT", OpenMode::kReadWrite, handle), dos::kPathNotFound);
  ASSERT_EQ(host_.Open("C:\\NEW.DAT", OpenMode::kReadWrite, handle), dos::kOk);
  ASSERT_EQ(host_.Write(handle, 2, "xy", 2), dos::kOk);
  uint64_t length = 0;
  ASSERT_EQ(host_.Length(handle, length), dos::kOk);
  EXPECT_EQ(length, 4u);
  char buffer[8];
  std::size_t got = 0;
  ASSERT_EQ(host_.Read(handle, 1, buffer, sizeof buffer, got), dos::kOk);
  EXPECT_EQ(std::string(buffer, got), std::string("\0xy", 3));
  EXPECT_EQ(host_.Sync(handle), dos::kOk);
  EXPECT_EQ(host_.Close(handle), dos::kOk);
  EXPECT_EQ(host_.Close(handle), dos::kBadFileNumber);
  EXPECT_EQ(host_.Read(handle, 0, buffer, 1, got), dos::kBadFileNumber);

  ASSERT_EQ(host_.Open("C:\\new.dat", OpenMode::kAppend, handle), dos::kOk);
  ASSERT_EQ(host_.Write(handle, 0, "z", 1), dos::kOk);
  EXPECT_EQ(host_.Read(handle, 0, buffer, 1, got), dos::kBadFileNumber);
  host_.Close(handle);
  EXPECT_EQ(Get("NEW.DAT"), std::string("\0\0xyz", 5));
  EXPECT_EQ(host_.SyncDirectory("C:\\NEW.DAT"), dos::kOk);
  EXPECT_EQ(host_.SyncDirectory("C:\\NODIR\\NEW.DAT"), dos::kPathNotFound);
  uint64_t size = 0;
  EXPECT_EQ(SizeOf(host_, "c:\\New.Dat", size), dos::kOk);
  EXPECT_EQ(size, 5u);
}

// The length the open saw answers only a Length that comes straight after it: once the process
// has done anything else, bytes written since by anyone (another process, another handle) count.
TEST_F(PosixHostTest, LengthCountsWhatWasWrittenSinceTheOpenOnceAnotherCallCame) {
  const std::pair<const char*, std::function<void(FileHandle)>> between[] = {
      {"a read", [&](FileHandle handle) {
         char byte;
         std::size_t got = 0;
         host_.Read(handle, 0, &byte, 1, got);
       }},
      {"a look at another name", [&](FileHandle) { EXPECT_EQ(PresenceOf(host_, "C:\\OTHER.DAT"), dos::kFileNotFound); }},
      {"a look at the free space", [&](FileHandle) {
         uint64_t free = 0;
         EXPECT_EQ(host_.FreeSpace("C:\\", free), dos::kOk);
       }},
      {"another open", [&](FileHandle) {
         FileHandle other = -1;
         ASSERT_EQ(host_.Open("C:\\F.DAT", OpenMode::kRead, other), dos::kOk);
         host_.Close(other);
       }},
  };
  for (const auto& [what, call] : between) {
    Put("F.DAT", "abc");
    FileHandle handle = -1;
    ASSERT_EQ(host_.Open("C:\\F.DAT", OpenMode::kRead, handle), dos::kOk);
    std::ofstream(root_ / "F.DAT", std::ios::binary | std::ios::app) << "de";
    call(handle);
    uint64_t length = 0;
    EXPECT_EQ(host_.Length(handle, length), dos::kOk) << what;
    EXPECT_EQ(length, 5u) << what;
    host_.Close(handle);
  }
  // Written through another handle of this process.
  FileHandle reader = -1, writer = -1;
  ASSERT_EQ(host_.Open("C:\\F.DAT", OpenMode::kRead, reader), dos::kOk);
  ASSERT_EQ(host_.Open("C:\\F.DAT", OpenMode::kAppend, writer), dos::kOk);
  ASSERT_EQ(host_.Write(writer, 0, "f", 1), dos::kOk);
  uint64_t length = 0;
  EXPECT_EQ(host_.Length(reader, length), dos::kOk);
  EXPECT_EQ(length, 6u);
  host_.Close(writer);
  host_.Close(reader);
}

TEST_F(PosixHostTest, ReadOnlyFilesAndDirectoriesRefuseWriting) {
  Put("LOCKED.TXT", "a");
  fs::permissions(root_ / "LOCKED.TXT", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(root_ / "SUB");
  FileHandle handle = -1;
  EXPECT_EQ(host_.Open("C:\\LOCKED.TXT", OpenMode::kReadWrite, handle), dos::kPathFileAccess);
  EXPECT_EQ(host_.Open("C:\\LOCKED.TXT", OpenMode::kAppend, handle), dos::kPathFileAccess);
  EXPECT_EQ(host_.Open("C:\\SUB", OpenMode::kRead, handle), dos::kPathFileAccess);
  EXPECT_EQ(host_.Open("C:\\SUB", OpenMode::kReadWrite, handle), dos::kPathFileAccess);
  EXPECT_EQ(ReadAll("C:\\LOCKED.TXT"), "a");
}

TEST_F(PosixHostTest, FindFilesListsOrdinary83FilesInUpperCase) {
  for (const char* name : {"MDATA.001", "mdata.002", "MDATA.1234", "MDATA", "A.B.C", "LONGNAME1.TXT",
                           ".MDATA.003", "MBASE.001"}) {
    Put(std::string("M/") + name, "");
  }
  fs::create_directory(root_ / "M" / "MDATA.DIR");
  fs::create_symlink("MDATA.001", root_ / "M" / "MDATA.LNK");
  fs::create_symlink("MISSING", root_ / "M" / "MDATA.BAD");
  fs::create_symlink("MDATA.DIR", root_ / "M" / "MDATA.SUB");
  Names names{"stale"};
  EXPECT_EQ(Search(host_, "c:\\m\\MData.*", names), Listing::kMatches);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"MDATA", "MDATA.001", "MDATA.002", "MDATA.LNK"}));
  EXPECT_EQ(Search(host_, "C:/M/*.0?1", names), Listing::kMatches);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"MBASE.001", "MDATA.001"}));
  EXPECT_EQ(Search(host_, "C:\\M\\Mdata.002", names), Listing::kMatches);
  EXPECT_EQ(names, Names{"MDATA.002"});
  for (const char* missing : {"C:\\M\\MDATA.DIR", "C:\\M\\MDATA.SUB", "C:\\M\\MDATA.BAD", "C:\\M\\MDATA.1234",
                              "C:\\M\\LONGNAME1.TXT", "C:\\M\\A.B.C", "C:\\M\\MDATA.9*", "C:\\M\\"}) {
    EXPECT_EQ(Search(host_, missing, names), Listing::kNoMatch) << missing;
    EXPECT_TRUE(names.empty());
  }
  EXPECT_EQ(Search(host_, "C:\\NODIR\\MDATA.*", names), Listing::kNoDirectory);
  EXPECT_EQ(Search(host_, "Q:\\MDATA.*", names), Listing::kNoDirectory);

  // Later searches see this host's own changes and everybody else's.
  ASSERT_EQ(host_.Remove("C:\\M\\MDATA.001"), dos::kOk);
  ASSERT_EQ(host_.Rename("C:\\M\\MDATA.002", "C:\\M\\MData.007"), dos::kOk);
  ASSERT_EQ(Create("C:\\M\\MData.005"), dos::kOk);
  EXPECT_EQ(Search(host_, "C:\\M\\MDATA.*", names), Listing::kMatches);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"MDATA", "MDATA.005", "MDATA.007"}));
  Put("M/mdata.006", "");
  fs::create_symlink("MData.005", root_ / "M" / "MDATA.LN2");
  EXPECT_EQ(Search(host_, "C:\\M\\MDATA.*", names), Listing::kMatches);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"MDATA", "MDATA.005", "MDATA.006", "MDATA.007", "MDATA.LN2"}));
}

// What the host's own failures read as, met the way a run meets them.
TEST_F(PosixHostTest, HostFailuresReadAsDosCodes) {
  Put("M/FILE.TXT", "x");
  fs::create_directory(root_ / "M" / "SUB");
  fs::create_symlink("LOOP.B", root_ / "M" / "LOOP.A");
  fs::create_symlink("LOOP.A", root_ / "M" / "LOOP.B");
  FileHandle handle = -1;
  struct Case {
    const char* what;
    std::function<int()> operation;
    int code;
    int hostError;  // LastError: the errno behind the code, none where the host decided alone
  };
  // In this order each failure follows one with an errno: none is left over from an earlier call.
  const Case cases[] = {
      {"a directory opened as a file", [&] { return host_.Open("C:\\M\\SUB", OpenMode::kReadWrite, handle); }, 75, EISDIR},
      {"a missing file read", [&] { return host_.Open("C:\\M\\NONE.TXT", OpenMode::kRead, handle); }, 53, 0},
      {"a loop asked whether it is there", [&] { return PresenceOf(host_, "C:\\M\\LOOP.A"); }, 57, ELOOP},
      {"a missing file asked for its size", [&] { uint64_t size = 0; return SizeOf(host_, "C:\\M\\NONE.TXT", size); }, 53, 0},
      {"a loop asked for its size", [&] { uint64_t size = 0; return SizeOf(host_, "C:\\M\\LOOP.B", size); }, 57, ELOOP},
      {"links that point at each other", [&] { return host_.Open("C:\\M\\LOOP.A", OpenMode::kRead, handle); }, 57, ELOOP},
      {"a path through a file", [&] { return host_.Open("C:\\M\\FILE.TXT\\X", OpenMode::kReadWrite, handle); }, 76, ENOTDIR},
      {"links again", [&] { return host_.Open("C:\\M\\LOOP.B", OpenMode::kRead, handle); }, 57, ELOOP},
      {"a fresh file over an old one", [&] { return host_.Open("C:\\M\\FILE.TXT", OpenMode::kCreateNew, handle); }, 58, 0},
      {"links once more", [&] { return host_.Open("C:\\M\\LOOP.A", OpenMode::kRead, handle); }, 57, ELOOP},
      {"a handle never opened", [&] { return host_.Close(12345); }, 52, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.operation(), c.code) << c.what;
    EXPECT_EQ(host_.LastError(), c.hostError) << c.what;
  }
}

// Directory times move once per clock tick, so a file another process creates
// in the tick in which the host listed the directory leaves them as they were.
// The second look before a file is believed missing lists afresh, and the
// cache is listed again once that tick is over.
TEST_F(PosixHostTest, AFileCreatedInTheTickOfTheListingIsSeen) {
  auto times = [&](const std::string& directory) {
    struct stat info {};
    ::stat((root_ / directory).c_str(), &info);
    return std::pair(info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec, info.st_ctim.tv_sec * 1'000'000'000 + info.st_ctim.tv_nsec);
  };
  FileStat stat;
  int sameTick = 0;  // attempts whose creation left the directory's times as they were
  for (int attempt = 0; attempt < 20; ++attempt) {
    for (bool secondLook : {true, false}) {
      const std::string directory = "T" + std::to_string(attempt) + (secondLook ? "A" : "B");
      fs::create_directory(root_ / directory);
      const std::string dosName = "C:\\" + directory + "\\MDATA.005";
      ASSERT_EQ(StatOf(host_, dosName, stat), dos::kFileNotFound);  // lists the directory
      const auto listed = times(directory);
      Put(directory + "/mdata.005", "x");  // at once, behind the host's back
      sameTick += times(directory) == listed;
      if (secondLook) {
        EXPECT_EQ(PresenceOf(host_, dosName), dos::kFileAlreadyExists) << directory;
      } else {
        ::usleep(20'000);  // past any clock tick of the file system's times
        EXPECT_EQ(StatOf(host_, dosName, stat), dos::kOk) << directory;
      }
    }
  }
  if (sameTick == 0) GTEST_SKIP() << "this file system's directory times moved on every change: no tick to miss";
}

TEST_F(PosixHostTest, RunningOutOfFileHandlesReads67) {
  Put("M/FILE.TXT", "x");
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Room for no more descriptors than are open now.
  const int probe = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  ::close(probe);
  struct rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  FileHandle handle = -1;
  const int code = host_.Open("C:\\M\\FILE.TXT", OpenMode::kRead, handle);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, 67);
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The write-out the host starts behind the writes changes no byte of them, wherever they land, and
// leaves no descriptor of its own open once the host is gone.
TEST(PosixWriteOutTest, WritesLandWholeAndTheHostLeavesNoDescriptor) {
  TempDriveC drive;
  const std::size_t before = OpenDescriptors();
  std::string expected(9 << 20, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + i % 23);
  {
    PosixHost host;
    FileHandle handle = -1;
    ASSERT_EQ(host.files.Open("C:\\BIG.DAT", OpenMode::kCreateNew, handle), dos::kOk);
    // In pieces past the point where a write-out starts, then back below what was started.
    constexpr std::size_t kPiece = 256 * 1024;
    for (std::size_t at = kPiece; at < expected.size(); at += kPiece) {
      ASSERT_EQ(host.files.Write(handle, at, expected.data() + at, std::min(kPiece, expected.size() - at)), dos::kOk);
    }
    ASSERT_EQ(host.files.Write(handle, 0, expected.data(), kPiece), dos::kOk);
    ASSERT_EQ(host.files.Close(handle), dos::kOk);
    for (const char* name : {"C:\\SMALL.1", "C:\\SMALL.2"}) {
      ASSERT_EQ(host.files.Open(name, OpenMode::kCreateNew, handle), dos::kOk);
      ASSERT_EQ(host.files.Write(handle, 0, "tail", 4), dos::kOk);
      ASSERT_EQ(host.files.Close(handle), dos::kOk);
    }
    ASSERT_EQ(host.files.Open("C:\\SMALL.1", OpenMode::kReadWrite, handle), dos::kOk);
    ASSERT_EQ(host.files.Write(handle, 2, "IL", 2), dos::kOk);
    ASSERT_EQ(host.files.Sync(handle), dos::kOk);
    ASSERT_EQ(host.files.Close(handle), dos::kOk);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  const std::string landed = HostFileBytes(drive.root() / "BIG.DAT");
  EXPECT_TRUE(landed == expected) << landed.size();
  EXPECT_EQ(HostFileBytes(drive.root() / "SMALL.1"), "taIL");
}

// A removed or replaced file's storage is released off the run's thread, but the free space the
// host reports right after counts it, and no descriptor that held it stays.
TEST(PosixWriteOutTest, StorageOfARemovedOrReplacedFileCountsAsFreeAtOnce) {
  constexpr off_t kBytes = off_t{256} << 20;
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    TempDriveC drive;
    const std::size_t before = OpenDescriptors();
    {
      const int fd = ::open((drive.root() / "BIG.BAK").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(fd, 0);
      const int allocated = ::posix_fallocate(fd, 0, kBytes);
      ::close(fd);
      if (allocated != 0) GTEST_SKIP() << "no room for the file";
      std::ofstream(drive.root() / "NEW.BAK") << "new";
      PosixHost host;
      uint64_t held = 0;
      ASSERT_EQ(host.files.FreeSpace("C:\\", held), dos::kOk);
      ASSERT_EQ(replace ? host.files.Replace("C:\\NEW.BAK", "C:\\BIG.BAK") : host.files.Remove("C:\\BIG.BAK"),
                dos::kOk);
      uint64_t freed = 0;
      ASSERT_EQ(host.files.FreeSpace("C:\\", freed), dos::kOk);
      // Half, for other writers on the same disk.
      EXPECT_GE(freed, held + kBytes / 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// Writes of up to a page into a file that is there go through a mapping of it: they land where a
// write call would put them, beside bytes another process wrote into the same page meanwhile; a
// file cut short under the mapping fails the write with a code (a call would have made the file
// longer again), and the run goes on. Two pointers, and a user record's whole last-read table
// across a page boundary.
TEST_F(PosixHostTest, WritesOfUpToAPageIntoAFileThatIsThere) {
  for (const std::size_t size : {std::size_t{2}, std::size_t{1278}, PosixMappedWindow::kMostBytes}) {
    SCOPED_TRACE(size);
    Put("USERS.DAT", std::string(64 * 1024, '.'));
    FileHandle handle = -1;
    ASSERT_EQ(host_.Open("C:\\USERS.DAT", OpenMode::kReadWrite, handle), dos::kOk);
    const uint64_t at = 40960 - size / 2 - 1;
    const std::string first(size, 'a');
    const std::string second(size, 'c');
    ASSERT_EQ(host_.Write(handle, at, first.data(), size), dos::kOk);
    {
      const int other = ::open((root_ / "USERS.DAT").c_str(), O_RDWR);
      ASSERT_GE(other, 0);
      ASSERT_EQ(::pwrite(other, "XY", 2, static_cast<off_t>(at + size)), 2);
      ::close(other);
    }
    ASSERT_EQ(host_.Write(handle, at + size + 2, second.data(), size), dos::kOk);
    std::string read(2 * size + 4, '?');
    std::size_t got = 0;
    ASSERT_EQ(host_.Read(handle, at - 1, read.data(), read.size(), got), dos::kOk);
    EXPECT_EQ(read.substr(0, got), "." + first + "XY" + second + ".");
    ASSERT_EQ(host_.Sync(handle), dos::kOk);

    ASSERT_EQ(::truncate((root_ / "USERS.DAT").c_str(), 8192), 0);
    EXPECT_EQ(host_.Write(handle, at + 10, first.data(), size), dos::kDeviceIoError);
    EXPECT_EQ(host_.Write(handle, 100, "gh", 2), dos::kOk);
    EXPECT_EQ(Get("USERS.DAT").substr(98, 6), "..gh..");
    EXPECT_EQ(Get("USERS.DAT").size(), 8192u);
    // Once more: the first fault left the signal to be caught again.
    ASSERT_EQ(::truncate((root_ / "USERS.DAT").c_str(), 0), 0);
    EXPECT_EQ(host_.Write(handle, 200, first.data(), size), dos::kDeviceIoError);
    ASSERT_EQ(host_.Close(handle), dos::kOk);
  }
}

TEST(PosixConsoleTest, TerminalBytesAndColours) {
  EXPECT_EQ(ToTerminalBytes("12\x1d\x1d 34\n"), "12\b\b 34\n");
  struct Pair {
    int foreground, background;
    const char* escape;
  };
  const Pair pairs[] = {
      {7, 0, "\x1b[39;49m"},  {15, 0, "\x1b[97;49m"}, {12, 0, "\x1b[91;49m"},   {0, 11, "\x1b[30;106m"},
      {14, 1, "\x1b[93;44m"}, {4, 0, "\x1b[31;49m"},  {3, 6, "\x1b[36;43m"},    {15, 8, "\x1b[97;100m"},
      {7, 7, "\x1b[39;47m"},  {0, 0, "\x1b[30;49m"},
  };
  for (const Pair& pair : pairs) {
    EXPECT_EQ(AnsiColor(pair.foreground, pair.background), pair.escape) << pair.foreground << " on " << pair.background;
  }
}

TEST(PosixConsoleTest, StandardOutputThatIsNoTerminalGetsTextInOrderWithoutColours) {
  char path[] = "/tmp/tidemark-console-XXXXXX";
  int file = ::mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(file, STDOUT_FILENO);
  {
    PosixHost host;
    host.console.Write("ab\x1d");
    host.console.SetColor(14, 1);
    for (int line = 0; line < 100; ++line) host.console.Write(std::string(49, 'x') + "\n");
    host.console.Write("end");
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ::close(file);
  ::unlink(path);
  std::string lines = "a";
  for (int line = 0; line < 100; ++line) lines += std::string(49, 'x') + "\n";
  EXPECT_EQ(bytes.str(), lines + "end");
}

TEST(PosixHostSignalTest, RecordsStopSignalsWhileItLives) {
  {
    PosixHost host;
    EXPECT_EQ(host.process.PendingInterrupt(), 0);
    std::raise(SIGTERM);
    EXPECT_EQ(host.process.PendingInterrupt(), SIGTERM);
  }
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(PosixHostSignalTest, IgnoresBrokenPipesAndTheFileSizeLimitWhileItLives) {
  auto handler = [](int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
  };
  {
    PosixHost host;
    EXPECT_EQ(handler(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handler(SIGXFSZ), SIG_IGN);
  }
  EXPECT_EQ(handler(SIGPIPE), SIG_DFL);
  EXPECT_EQ(handler(SIGXFSZ), SIG_DFL);
}

// The clock is local time: under a zone 5:45 ahead of UTC (a POSIX TZ string, no zone files needed) it
// gives the instant between two readings of the system clock, shifted by the zone, to the nanosecond.
TEST(PosixHostClockTest, NowIsTheLocalTimeOfTheMoment) {
  const char* oldZone = std::getenv("TZ");
  const std::string restore = oldZone ? oldZone : "";
  ::setenv("TZ", "XYZ-5:45", 1);
  ::tzset();
  PosixHost host;
  constexpr double kShift = 5 * 3600 + 45 * 60;
  auto epochSeconds = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  };
  const double before = epochSeconds() + kShift;
  const LocalTime now = host.process.Now();
  const double after = epochSeconds() + kShift;
  oldZone ? ::setenv("TZ", restore.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();

  struct tm fields {};
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  const double whole = now.hour * 3600.0 + now.minute * 60 + now.second;
  const double fraction = now.secondsSinceMidnight - whole;
  EXPECT_GE(fraction, 0);
  EXPECT_LT(fraction, 1);
  const double shown = static_cast<double>(::timegm(&fields)) + fraction;
  EXPECT_GE(shown, before - 1e-6);
  EXPECT_LE(shown, after + 1e-6);
}

}  // namespace
}  // namespace tidemark
