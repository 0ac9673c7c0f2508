// An in-memory host for tests: a DOS-style file system (names matched without
// case), a recorded console, a settable clock, and injection of a failure or a
// stop signal at a chosen file operation.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace tidemark {

class FakeHost : public Host {
 public:
  FakeHost();

  // --- set-up and inspection. Paths are DOS paths; "" is the current directory,
  // which always exists, as do the directories of files set with SetFile.
  void AddDirectory(std::string_view path);
  void SetFile(std::string_view path, std::string bytes);
  std::optional<std::string> GetFile(std::string_view path) const;
  bool HasFile(std::string_view path) const { return GetFile(path).has_value(); }
  void RemoveFileNow(std::string_view path);
  // Names of the files of a directory, in upper case, sorted.
  std::vector<std::string> FilesIn(std::string_view directory) const;
  // A read-only file cannot be opened for writing; in a read-only directory no file can be created,
  // renamed or removed.
  void SetReadOnly(std::string_view path, bool readOnly);
  // What Stat reports of a file beyond its bytes: that its name is a symbolic link, that another
  // host file answers to its name too.
  void SetSymlink(std::string_view path, bool symlink);
  void SetCaseTwins(std::string_view path, bool caseTwins);
  // Another run holds the lock of the directory that holds path: LockDirectory gives 70 at once.
  void SetLockedByOther(std::string_view path, bool locked);
  // This host holds a lock on the directory that holds path.
  bool HoldsLock(std::string_view path) const;
  void SetTime(const LocalTime& now) { now_ = now; }
  int OpenFileCount() const { return static_cast<int>(open_.size()); }

  // Console as written, byte 29 kept; Colored() has each colour change as "{fg,bg}".
  const std::string& Console() const { return console_; }
  const std::string& Colored() const { return colored_; }
  void ClearConsole() { console_.clear(); colored_.clear(); }
  // Standard error as written.
  const std::string& Errors() const { return errors_; }

  // --- fault injection. Every file-service and search call is one operation,
  // numbered from 1 since construction (or ResetOperations). The log has one
  // entry per operation: "<Op> <normalised path or handle>" (Rename: its source).
  int OperationCount() const { return operations_; }
  const std::vector<std::string>& OperationLog() const { return log_; }
  void ResetOperations() { operations_ = 0; log_.clear(); }
  // Operation number k fails with the code and has no effect.
  void FailOperation(int k, int code) { failAt_ = k; failCode_ = code; }
  // From operation k on, PendingInterrupt reports the signal.
  void InterruptAtOperation(int k, int signal) { interruptAt_ = k; interruptSignal_ = signal; }

  // --- Host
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
  int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) override;
  void UnlockDirectory(LockHandle lock) override;
  int FindFiles(std::string_view pattern, std::vector<std::string>& names) override;
  int FileSize(std::string_view path, uint64_t& size) override;
  void ConsoleWrite(std::string_view text) override;
  void ConsoleColor(int foreground, int background) override;
  void ErrorWrite(std::string_view text) override { errors_.append(text); }
  LocalTime Now() override { return now_; }
  int PendingInterrupt() override;

 private:
  struct Node {
    std::string bytes;
    uint64_t identity = 0;
    int64_t modified = 0;
    bool readOnly = false;
    bool symlink = false;
    bool caseTwins = false;
  };
  struct Directory {
    bool readOnly = false;
    bool lockedByOther = false;
  };
  struct HeldLock {
    std::string directory;
    int count = 0;
  };
  struct OpenFile {
    std::string key;
    OpenMode mode;
  };
  // Counts the operation; returns the injected code when this one is to fail.
  int Step(std::string_view what, std::string_view path);
  int PathProblem(const std::string& key) const;
  // PathProblem, or 75 when the file's directory is read-only.
  int ChangeProblem(const std::string& key) const;
  // The key of the directory that holds path ("C:\MSGS\" or "C:\MSGS\X" give "C:\MSGS"), or 76.
  int DirectoryOfPath(std::string_view path, std::string& directory) const;
  // The file of key, made empty if it was missing, its content changed now.
  Node& Touch(const std::string& key);
  bool IsOpen(const std::string& key) const;
  // The file behind an open handle, or null when the handle is unknown or open in the refused mode.
  Node* OpenNode(FileHandle handle, std::optional<OpenMode> refused);

  std::map<std::string, Node> files_;  // key: normalised path
  std::map<std::string, Directory> directories_;
  std::map<FileHandle, OpenFile> open_;
  std::map<LockHandle, HeldLock> locks_;
  FileHandle nextHandle_ = 1;
  LockHandle nextLock_ = 1;
  uint64_t nextIdentity_ = 1;
  int64_t ticks_ = 0;  // the fake's clock for modification times: one tick per change
  std::string console_;
  std::string colored_;
  std::string errors_;
  LocalTime now_;
  int operations_ = 0;
  std::vector<std::string> log_;
  int failAt_ = 0;
  int failCode_ = 0;
  int interruptAt_ = 0;
  int interruptSignal_ = 0;
};

}  // namespace tidemark
