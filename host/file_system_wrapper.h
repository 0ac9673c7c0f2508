// A file system that hands every call to another one. File systems that change
// only some calls (the copy-on-write one of a dry run, the fault-injecting one
// of the tests) derive from it and override those, so they can wrap any file
// system, the POSIX one included.
#pragma once

#include "host/file_system.h"

namespace tidemark {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  FileSystem& target() const { return target_; }

  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override {
    return target_.Open(path, mode, handle);
  }
  int Close(FileHandle handle) override { return target_.Close(handle); }
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    return target_.Read(handle, offset, data, size, got);
  }
  int Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) override {
    return target_.Write(handle, offset, data, size);
  }
  int Length(FileHandle handle, uint64_t& length) override { return target_.Length(handle, length); }
  int Sync(FileHandle handle) override { return target_.Sync(handle); }
  int Stat(std::string_view path, FileStat& stat, Look look) override { return target_.Stat(path, stat, look); }
  int Remove(std::string_view path) override { return target_.Remove(path); }
  int Rename(std::string_view from, std::string_view to) override { return target_.Rename(from, to); }
  int Replace(std::string_view from, std::string_view to) override { return target_.Replace(from, to); }
  int Link(std::string_view from, std::string_view to) override { return target_.Link(from, to); }
  int CopyPermissions(std::string_view model, std::string_view path) override {
    return target_.CopyPermissions(model, path);
  }
  int FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) override {
    return target_.FindFiles(pattern, names, listing);
  }
  int SyncDirectory(std::string_view path) override { return target_.SyncDirectory(path); }
  int SyncFileSystem(std::string_view path) override { return target_.SyncFileSystem(path); }
  int CheckDirectoryWritable(std::string_view path) override { return target_.CheckDirectoryWritable(path); }
  int FreeSpace(std::string_view path, uint64_t& bytes) override { return target_.FreeSpace(path, bytes); }
  int LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) override {
    return target_.LockDirectory(path, waitSeconds, lock);
  }
  int LockDirectoryShared(std::string_view path, int waitSeconds, LockHandle& lock) override {
    return target_.LockDirectoryShared(path, waitSeconds, lock);
  }
  void UnlockDirectory(LockHandle lock) override { target_.UnlockDirectory(lock); }
  int ListDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) override {
    return target_.ListDirectory(path, entries);
  }
  int LastError() override { return target_.LastError(); }

 private:
  FileSystem& target_;
};

}  // namespace tidemark
