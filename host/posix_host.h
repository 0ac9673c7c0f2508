// The DOS platform on a POSIX system. DOS paths map onto host paths ("\" and
// "/" both separate, "X:" is the directory in TIDEMARK_DRIVE_X, components
// match without case, an exact match winning); the console is standard output
// with ANSI colours and live progress on a terminal, plain lines elsewhere;
// SIGINT, SIGTERM and SIGHUP are recorded for PendingInterrupt, SIGPIPE and
// SIGXFSZ ignored, while the host lives. Constructed first thing in main: it
// gives a closed standard descriptor /dev/null before the run opens a file.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "dos/screen_lines.h"

namespace tidemark {

// Console bytes as the terminal gets them: the cursor-left byte 29 becomes a backspace.
std::string ToTerminalBytes(std::string_view text);
// The ANSI escape for a DOS colour pair (0-15 each; 0 black, 1 blue, ... 8-15 the bright ones);
// light grey (7) in front and black (0) behind are the terminal's own colours.
std::string AnsiColor(int foreground, int background);

class PosixHost : public Host {
 public:
  PosixHost();
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override;
  int Close(FileHandle handle) override;
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size,
           std::size_t& got) override;
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override;
  int Length(FileHandle handle, uint64_t& length) override;
  int Sync(FileHandle handle) override;
  int Remove(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Exists(std::string_view path) override;
  int SyncDirectory(std::string_view path) override;
  int Stat(std::string_view path, FileStat& stat) override;
  int Replace(std::string_view from, std::string_view to) override;
  int CheckDirectoryWritable(std::string_view path) override;
  int SyncFileSystem(std::string_view path) override;
  int Link(std::string_view from, std::string_view to) override;
  int FreeSpace(std::string_view path, uint64_t& bytes) override;
  int CopyPermissions(std::string_view model, std::string_view path) override;
  int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) override;
  int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) override;
  void UnlockDirectory(LockHandle lock) override;
  int ListDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) override;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names) override;
  int FileSize(std::string_view path, uint64_t& size) override;
  void ConsoleWrite(std::string_view text) override;
  void ConsoleColor(int foreground, int background) override;
  void ErrorWrite(std::string_view text) override;
  std::string UnmappedDrive(std::string_view path) override;
  std::string HostPathOf(std::string_view path) override;
  int ConsoleWriteFailure() override;
  LocalTime Now() override;
  int PendingInterrupt() override;
  int LastError() override { return lastError_; }

  // Writes out the console text still buffered (off a terminal: the lines completed).
  void Flush();

 private:
  // A stat taken during the current operation, so that nothing is looked at twice.
  struct Observed {
    bool known = false;
    struct stat info {};
  };
  // A DOS path resolved onto the host.
  struct HostPath {
    std::string directory;  // host directory; "" is the working directory
    std::string name;       // exact name of the entry, or the name a new file gets
    bool found = false;     // an entry of this name (in any case) exists
    Observed directoryStat;  // stat of directory, when resolving took one
    Observed entryStat;      // lstat of the entry found
    std::string Full() const;
    // stat of the entry found, following a link; false with errno set on failure.
    bool StatFollowingLinks(struct stat& info) const;
  };
  struct Entry {
    std::string name;  // exact host name
    std::string folded;
    bool searchable = false;  // a regular file or a link, with an 8.3 name
    bool link = false;        // found by a search only while it leads to a regular file
  };
  // One directory as last listed, kept up to date with this host's own changes.
  class DirectoryEntries {
   public:
    timespec modified{};
    timespec changed{};
    // Recorded within the tick of the times above: equal times are believed
    // only until trustedFrom (the tick's end), then the directory is listed afresh.
    bool racy = false;
    int64_t trustedFrom = 0;
    // The entry named exactly so, else one whose name differs only in case; null if none.
    const Entry* Find(const std::string& name, const std::string& folded) const;
    void Add(Entry entry);
    void Remove(const std::string& name, const std::string& folded);
    // Visits the searchable entries that match pattern, in directory order (entries this host adds go last).
    template <typename Visit>
    void ForEachMatch(std::string_view pattern, Visit visit) const;
    // Some names differ only in case, so a search must not report them twice.
    bool HasCaseTwins() const { return caseTwins_ > 0; }
    // More than one entry has this folded name.
    bool HasTwins(const std::string& folded) const;
    // Reads the listing to its end: true when it holds exactly these entries, of the same kinds.
    bool Holds(DIR* listing) const;

   private:
    using Position = std::list<Entry>::iterator;
    using Index = std::unordered_map<std::string, std::vector<Position>>;  // each key's entries in order
    std::list<Entry> order_;
    Index byFolded_;  // every entry, by its folded name
    Index byBase_;    // the searchable entries, by the folded name part before the point
    std::size_t caseTwins_ = 0;  // folded names that more than one entry has
  };

  // What the last component of a path to resolve is.
  enum class Last {
    kFile,       // a file name
    kPattern,    // a search pattern: wildcards allowed
    kDirectory,  // ignored: the path stands for the directory that holds it
  };
  // 0, or 64, 76 or 75 for a path that cannot name a file. With freshMiss, a
  // name the cache lacks is looked for in a fresh listing before it is missing.
  int Resolve(std::string_view dosPath, HostPath& path, Last last = Last::kFile, bool freshMiss = false);
  // The last step of Resolve: the name in the directory path holds.
  int ResolveName(std::string_view dosName, HostPath& path, bool freshMiss);
  // Resolves the directory that holds dosPath, with its stat; 76 when it is missing.
  int ResolveDirectory(std::string_view dosPath, HostPath& path);
  // Opens the resolved directory itself, for syncing or locking; -1 with errno set on failure.
  static int OpenDirectory(const HostPath& path);
  // Resolves both paths of a rename; 53 when from is missing.
  int ResolveMove(std::string_view from, std::string_view to, HostPath& source, HostPath& target);
  // Resolves the directory that holds dosPath and calls sync (fsync, syncfs) on it.
  template <typename SyncCall>
  int SyncThrough(std::string_view dosPath, SyncCall sync);
  int Lookup(const std::string& directory, Observed& directoryStat, const std::string& name, std::string& exact,
             Observed& entryStat, bool freshMiss = false);
  // The cache of directory, listed afresh when there is none, when asked to or when the directory changed.
  int Entries(const std::string& directory, bool rescan, Observed& directoryStat, DirectoryEntries*& entries);
  void NoteAdded(const std::string& directory, const std::string& exact, mode_t type);
  void NoteRemoved(const std::string& directory, const std::string& exact);
  // A rename of source onto target, replacing the file there if it was found.
  void NoteMoved(const HostPath& source, const HostPath& target);
  // Records the directory's times after this host changed it, so the cache stays trusted.
  void NoteModified(const std::string& directory);
  // LockDirectory and LockDirectoryShared: operation is LOCK_EX or LOCK_SH.
  int TakeLock(std::string_view dosPath, int waitSeconds, int operation, LockHandle& lock);
  // The DOS code for a failed call on a file of directory; the errno is kept for LastError.
  int Failure(int error, const std::string& directory);
  // The DOS code for errno error, which is kept for LastError.
  int Errno(int error);

  // Per host directory, for the run.
  std::unordered_map<std::string, DirectoryEntries> directories_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> replacedNames_;
  std::unordered_map<FileHandle, OpenMode> open_;
  struct HeldLock {
    uint64_t directory = 0;  // identity of the directory locked
    int count = 0;           // locks of this run not yet released
  };
  std::unordered_map<LockHandle, HeldLock> locks_;
  int lastError_ = 0;  // errno of the failure the last call returned

  std::string console_;
  ScreenLines screen_;  // the line being built, when the console is no terminal
  bool consoleIsTerminal_ = false;
  bool colorsOn_ = false;
  bool colorWritten_ = false;
  int consoleFailure_ = 0;  // errno of the first failed console write, a gone reader aside

  struct sigaction previous_[3];
  struct sigaction previousIgnored_[2];
};

}  // namespace tidemark
