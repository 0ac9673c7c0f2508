// The DOS file system on a POSIX system: DOS paths resolved by PosixPaths,
// files opened close-on-exec and read and written whole (a short count or an
// EINTR is carried on), DOS refusals kept where POSIX would go on (a rename
// over an existing name, a write to a file without write permission), the
// directory lock an flock on the directory itself.
#pragma once

#include <unordered_map>

#include "host/file_system.h"
#include "host/posix_paths.h"
#include "host/posix_background_work.h"
#include "host/posix_mapped_window.h"
#include "host/process.h"

namespace tidemark {

class PosixFileSystem : public FileSystem {
 public:
  // A lock wait ends early when process has a stop signal pending.
  explicit PosixFileSystem(Process& process) : process_(process) {}
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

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
  int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) override;
  void UnlockDirectory(LockHandle lock) override;
  int ListDirectory(std::string_view path, std::string_view sized, std::vector<DirectoryEntry>& entries) override;
  int LastError() override { return errors_.last(); }

 private:
  using HostPath = PosixPaths::HostPath;
  // Resolves the directory that holds dosPath and calls sync (fsync, syncfs) on it.
  template <typename SyncCall>
  int SyncThrough(std::string_view dosPath, SyncCall sync);
  // LockDirectory and LockDirectoryShared: operation is LOCK_EX or LOCK_SH.
  int TakeLock(std::string_view dosPath, int waitSeconds, int operation, LockHandle& lock);
  // open(2) of a host path, retried on EINTR; a read without touching the access time where allowed.
  int OpenHostFile(const std::string& path, int flags);
  // Bytes written through handle: their write-out starts once they add up to a few MiB, or at the close.
  void NoteWritten(FileHandle handle, uint64_t offset, std::size_t size);
  void StartWriteOut(FileHandle handle);
  // A descriptor that keeps the file at path in being once its name goes, so that its storage is
  // released on the host's own thread; -1 where that is not done. Release hands it over.
  static int PinForRelease(const std::string& path);
  void Release(int pin);
  // unlink(2), with the storage released by the host's thread; errno set on failure.
  bool Unlink(const std::string& path);

  Process& process_;
  ErrorRecord errors_;
  PosixPaths paths_{errors_};
  std::unordered_map<FileHandle, OpenMode> open_;
  bool noAtimeRefused_ = false;  // the host refused a read that leaves the access time alone
  // Bytes [from, to) written through a handle whose write-out has not been started.
  struct Unstarted {
    uint64_t from = 0;
    uint64_t to = 0;
  };
  std::unordered_map<FileHandle, Unstarted> unstarted_;
  PosixMappedWindow window_;
  PosixBackgroundWork background_;
  // The length the last open saw, the answer of a Length that comes straight after it: nothing
  // this process does lies between the two, so it is the length of that moment.
  struct Opened {
    FileHandle handle = -1;
    uint64_t length = 0;
    uint64_t call = 0;  // errors_.calls() of the open
  } opened_;
  struct HeldLock {
    uint64_t directory = 0;  // identity of the directory locked
    int count = 0;           // locks of this run not yet released
  };
  std::unordered_map<LockHandle, HeldLock> locks_;
};

}  // namespace tidemark
