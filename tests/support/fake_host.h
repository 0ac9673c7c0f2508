// An in-memory host for tests: a DOS-style file system (names matched without
// case), a recorded console, a settable clock, and a power-loss model. Failures
// and stop signals at a chosen operation come from FaultInjectingHost, which
// wraps this one.
//
// Power loss: each file keeps its durable bytes (as of its last Sync or
// SyncFileSystem) beside its current ones, and each directory its durable
// entries (as of its last SyncDirectory or SyncFileSystem) beside its current
// ones, so a new file, a rename, a removal or a Replace is durable only once its
// directory is synced. What tests set up (SetFile, RemoveFileNow, AddDirectory)
// is durable at once: it was on the disk before the run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace tidemark {

// A DOS path as the fake host keys it: upper case, "\" for "/".
std::string NormalisedDosPath(std::string_view path);

class FakeHost : public FileSystem, public tidemark::Console, public Process {
 public:
  FakeHost();

  // The program's view of this host: all three concerns are this one.
  operator Host() { return Host{*this, *this, *this}; }

  // --- set-up and inspection. Paths are DOS paths; "" is the current directory,
  // which always exists, as do the directories of files set with SetFile.
  void AddDirectory(std::string_view path);
  // Sets a file's bytes; a file that exists keeps its identity (the board system appending to it).
  void SetFile(std::string_view path, std::string bytes);
  std::optional<std::string> GetFile(std::string_view path) const;
  bool HasFile(std::string_view path) const { return GetFile(path).has_value(); }
  void RemoveFileNow(std::string_view path);
  // Names of the files of a directory, in upper case, sorted.
  std::vector<std::string> FilesIn(std::string_view directory) const;
  // A read-only file cannot be opened for writing; in a read-only directory no file can be created,
  // renamed or removed.
  void SetReadOnly(std::string_view path, bool readOnly);
  // No open of the file is allowed (75), as for a file another user made with mode 0600.
  void SetUnreadable(std::string_view path, bool unreadable);
  // What Stat reports of a file beyond its bytes: that its name is a symbolic link, that another
  // host file answers to its name too.
  void SetSymlink(std::string_view path, bool symlink);
  void SetCaseTwins(std::string_view path, bool caseTwins);
  // Another run holds the lock of the directory that holds path: LockDirectory gives 70 at once.
  void SetLockedByOther(std::string_view path, bool locked);
  // This host holds a lock on the directory that holds path.
  bool HoldsLock(std::string_view path) const;
  void SetTime(const LocalTime& now) { now_ = now; }
  // Link gives 5, as on a file system without hard links.
  void SetLinksRefused(bool refused) { linksRefused_ = refused; }
  // The disk holds this many bytes of file contents at most: a write past it fails with 61 and
  // writes nothing. Unset, the disk never fills.
  void SetCapacity(std::optional<uint64_t> bytes) { capacity_ = bytes; }
  // The bytes of the files that have a name or are open.
  uint64_t UsedBytes() const;
  int OpenFileCount() const { return static_cast<int>(open_.size()); }

  // Console as written, byte 29 kept; Colored() has each colour change as "{fg,bg}".
  const std::string& Console() const { return console_; }
  const std::string& Colored() const { return colored_; }
  void ClearConsole() { console_.clear(); colored_.clear(); }
  // Standard error as written.
  const std::string& Errors() const { return errors_; }

  // --- power loss.
  // Freezes the host: every later file-service and search call fails with 57 and changes nothing.
  void Crash() { crashed_ = true; }
  bool Crashed() const { return crashed_; }
  // A host holding only what was durable, as the disk is after a power loss: every durable entry,
  // with its file's last synced bytes (empty if it was never synced).
  FakeHost DurableImage() const;
  // A host holding everything written, as the disk is after the process is killed (the page cache
  // survives). In either image everything is durable, no file is open and no lock held.
  FakeHost CurrentImage() const;

  // --- FileSystem
  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override;
  int Close(FileHandle handle) override;
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) override;
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override;
  int Length(FileHandle handle, uint64_t& length) override;
  int Sync(FileHandle handle) override;
  int Stat(std::string_view path, FileStat& stat, Look look, Ask ask) override;
  int Remove(std::string_view path) override;
  int Rename(std::string_view from, std::string_view to) override;
  int Replace(std::string_view from, std::string_view to) override;
  int Link(std::string_view from, std::string_view to) override;
  int CopyPermissions(std::string_view model, std::string_view path) override;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) override;
  int SyncDirectory(std::string_view path) override;
  int SyncFileSystem(std::string_view path) override;
  int CheckDirectoryWritable(std::string_view path) override;
  int FreeSpace(std::string_view path, uint64_t& bytes) override;
  int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) override;
  // Readers are modelled as one more holder of the same lock.
  int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) override {
    return LockDirectory(path, waitSeconds, lock);
  }
  void UnlockDirectory(LockHandle lock) override;
  int ListDirectory(std::string_view path, std::string_view sized, std::vector<DirectoryEntry>& entries) override;
  // The fake has no host reasons of its own.
  int LastError() override { return 0; }

  // --- Console: recorded, never failing.
  void Write(std::string_view text) override;
  void SetColor(int foreground, int background) override;
  void WriteError(std::string_view text) override { errors_.append(text); }
  int WriteFailure() override { return 0; }

  // --- Process: a set clock, no signals, every drive letter mapped, no host paths.
  LocalTime Now() override { return now_; }
  int PendingInterrupt() override { return 0; }
  std::string UnmappedDrive(std::string_view) override { return {}; }
  std::string HostPathOf(std::string_view) override { return {}; }

 private:
  using Identity = uint64_t;
  // A file, apart from the names it has.
  struct Node {
    std::string bytes;
    std::string durable;  // the bytes as of the last sync
    int64_t modified = 0;
    bool readOnly = false;
    bool unreadable = false;
    bool symlink = false;
    bool caseTwins = false;
  };
  struct Directory {
    bool readOnly = false;
    bool lockedByOther = false;
  };
  struct OpenFile {
    Identity node;
    OpenMode mode;
  };
  struct HeldLock {
    std::string directory;
    int count = 0;
  };
  using Entries = std::map<std::string, Identity>;  // normalised path to file

  // 57 once crashed, else 0.
  int Frozen() const { return crashed_ ? dos::kDeviceIoError : dos::kOk; }
  int PathProblem(const std::string& key) const;
  // PathProblem, or 75 when the file's directory is read-only.
  int ChangeProblem(const std::string& key) const;
  // The key of the directory that holds path ("C:\MSGS\" or "C:\MSGS\X" give "C:\MSGS"), or 76.
  int DirectoryOfPath(std::string_view path, std::string& directory) const;
  Node* Find(const std::string& key);
  const Node* Find(const std::string& key) const;
  // A new empty file under key, not yet durable.
  Node& Create(const std::string& key);
  bool IsOpen(const std::string& key) const;
  // What keeps a rename (or, replacing, a Replace) of fromKey to toKey from happening, or 0.
  int MoveProblem(const std::string& fromKey, const std::string& toKey, bool replacing) const;
  // Gives the file of fromKey the name toKey, dropping the entry there.
  void Move(const std::string& fromKey, const std::string& toKey);
  // The file behind an open handle, or null when the handle is unknown or open in the refused mode.
  Node* OpenNode(FileHandle handle, std::optional<OpenMode> refused);
  // The entries of one directory in entries replaced by those it has in from.
  static void CopyDirectoryEntries(const Entries& from, Entries& entries, const std::string& directory);
  // A host with the given entries, each file holding what bytesOf gives, everything durable.
  template <typename BytesOf>
  FakeHost Image(const Entries& entries, BytesOf bytesOf) const;

  std::map<Identity, Node> nodes_;
  Entries files_;    // the current directory entries
  Entries durable_;  // the durable ones
  std::map<std::string, Directory> directories_;
  std::map<FileHandle, OpenFile> open_;
  std::map<LockHandle, HeldLock> locks_;
  FileHandle nextHandle_ = 1;
  LockHandle nextLock_ = 1;
  Identity nextIdentity_ = 1;
  int64_t ticks_ = 0;  // the fake's clock for modification times: one tick per change
  bool crashed_ = false;
  bool linksRefused_ = false;
  std::optional<uint64_t> capacity_;
  std::string console_;
  std::string colored_;
  std::string errors_;
  LocalTime now_;
};

}  // namespace tidemark
