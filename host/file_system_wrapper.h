// A file system that hands every call to another one. File systems that change
// only some calls (the copy-on-write one of a dry run, the test's posting and
// board-system writers) derive from it and override those; one that only
// looks at each call (the fault-injecting one of the tests) overrides Before.
// Either way it can wrap any file system, the POSIX one included.
#pragma once

#include "host/file_system.h"

namespace tidemark {

// The calls a wrapper hands on, for Before.
enum class FileCall {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kLength,
  kSync,
  kRemove,
  kRename,
  kSyncDirectory,
  kStat,
  kReplace,
  kCheckDirectoryWritable,
  kSyncFileSystem,
  kLockDirectory,
  kFindFiles,
  kLink,
  kFreeSpace,
  kCopyPermissions,
  kLockDirectoryShared,
  kListDirectory,
};

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  FileSystem& target() const { return target_; }

  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override {
    return Handed(FileCall::kOpen, path, [&] { return target_.Open(path, mode, handle); });
  }
  int Close(FileHandle handle) override {
    return Handed(FileCall::kClose, handle, [&] { return target_.Close(handle); });
  }
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    return Handed(FileCall::kRead, handle, [&] { return target_.Read(handle, offset, data, size, got); });
  }
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override {
    return Handed(FileCall::kWrite, handle, [&] { return target_.Write(handle, offset, data, size); });
  }
  int Length(FileHandle handle, uint64_t& length) override {
    return Handed(FileCall::kLength, handle, [&] { return target_.Length(handle, length); });
  }
  int Sync(FileHandle handle) override {
    return Handed(FileCall::kSync, handle, [&] { return target_.Sync(handle); });
  }
  int Stat(std::string_view path, FileStat& stat, Look look, Ask ask) override {
    return Handed(FileCall::kStat, path, [&] { return target_.Stat(path, stat, look, ask); });
  }
  int Remove(std::string_view path) override {
    return Handed(FileCall::kRemove, path, [&] { return target_.Remove(path); });
  }
  int Rename(std::string_view from, std::string_view to) override {
    return Handed(FileCall::kRename, from, [&] { return target_.Rename(from, to); });
  }
  int Replace(std::string_view from, std::string_view to) override {
    return Handed(FileCall::kReplace, from, [&] { return target_.Replace(from, to); });
  }
  int Link(std::string_view from, std::string_view to) override {
    return Handed(FileCall::kLink, from, [&] { return target_.Link(from, to); });
  }
  int CopyPermissions(std::string_view model, std::string_view path) override {
    return Handed(FileCall::kCopyPermissions, path, [&] { return target_.CopyPermissions(model, path); });
  }
  int FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) override {
    names.clear();
    return Handed(FileCall::kFindFiles, pattern, [&] { return target_.FindFiles(pattern, names, listing); });
  }
  int SyncDirectory(std::string_view path) override {
    return Handed(FileCall::kSyncDirectory, path, [&] { return target_.SyncDirectory(path); });
  }
  int SyncFileSystem(std::string_view path) override {
    return Handed(FileCall::kSyncFileSystem, path, [&] { return target_.SyncFileSystem(path); });
  }
  int CheckDirectoryWritable(std::string_view path) override {
    return Handed(FileCall::kCheckDirectoryWritable, path, [&] { return target_.CheckDirectoryWritable(path); });
  }
  int FreeSpace(std::string_view path, uint64_t& bytes) override {
    return Handed(FileCall::kFreeSpace, path, [&] { return target_.FreeSpace(path, bytes); });
  }
  int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) override {
    return Handed(FileCall::kLockDirectory, path, [&] { return target_.LockDirectory(path, waitSeconds, lock); });
  }
  int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) override {
    return Handed(FileCall::kLockDirectoryShared, path,
                  [&] { return target_.LockDirectoryShared(path, waitSeconds, lock); });
  }
  void UnlockDirectory(LockHandle lock) override { target_.UnlockDirectory(lock); }
  int ListDirectory(std::string_view path, std::string_view sized, std::vector<DirectoryEntry>& entries) override {
    entries.clear();
    return Handed(FileCall::kListDirectory, path, [&] { return target_.ListDirectory(path, sized, entries); });
  }
  int LastError() override { return target_.LastError(); }

 protected:
  // Runs before each call but UnlockDirectory and LastError (which cannot fail) is handed on: 0
  // hands it on; any other code is the call's answer instead, and the target never sees the call.
  // path is the call's own (a rename's or a link's source, the file CopyPermissions changes); a
  // call on an open file gives its handle and an empty path.
  virtual int Before(FileCall, std::string_view, FileHandle) { return dos::kOk; }

 private:
  template <typename Call>
  int Handed(FileCall call, std::string_view path, Call hand) {
    if (int code = Before(call, path, -1)) return code;
    return hand();
  }
  template <typename Call>
  int Handed(FileCall call, FileHandle handle, Call hand) {
    if (int code = Before(call, {}, handle)) return code;
    return hand();
  }

  FileSystem& target_;
};

}  // namespace tidemark
