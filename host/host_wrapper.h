// A host that hands every call to another one. Hosts that change only some
// calls (the fault-injecting test host, the copy-on-write host of a dry run)
// derive from it and override those, so they can wrap any host, the POSIX one
// included.
#pragma once

#include "host/host.h"

namespace tidemark {

// Each override passes its arguments on as they are and returns what the target returns, so codes,
// handles, locks and results filled in through reference parameters are the target's own; the only
// state here is the reference to it. A derived host that changes one call of a group has to
// consider the rest: if its Open gives out handle numbers of its own, Close, Read, Write, Length
// and Sync need overriding too, or those numbers reach a target that did not issue them.
class HostWrapper : public Host {
 public:
  // The target is neither copied nor owned, so it has to outlive the wrapper.
  explicit HostWrapper(Host& target) : target_(target) {}

  // Lets a derived host call the wrapped one past its own overrides. The const covers the wrapper
  // alone: the host returned can still be changed.
  Host& target() const { return target_; }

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
  int Remove(std::string_view path) override { return target_.Remove(path); }
  int Rename(std::string_view from, std::string_view to) override { return target_.Rename(from, to); }
  int Exists(std::string_view path) override { return target_.Exists(path); }
  int SyncDirectory(std::string_view path) override { return target_.SyncDirectory(path); }
  int Stat(std::string_view path, FileStat& stat) override { return target_.Stat(path, stat); }
  int Replace(std::string_view from, std::string_view to) override { return target_.Replace(from, to); }
  int CheckDirectoryWritable(std::string_view path) override { return target_.CheckDirectoryWritable(path); }
  int SyncFileSystem(std::string_view path) override { return target_.SyncFileSystem(path); }
  int Link(std::string_view from, std::string_view to) override { return target_.Link(from, to); }
  int FreeSpace(std::string_view path, uint64_t& bytes) override { return target_.FreeSpace(path, bytes); }
  int CopyPermissions(std::string_view model, std::string_view path) override {
    return target_.CopyPermissions(model, path);
  }
  // The lock filled in belongs to the target, so a derived host that gives out locks of its own
  // here has to override LockDirectoryShared and UnlockDirectory as well.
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
  int FindFiles(std::string_view pattern, std::vector<std::string>& names) override {
    return target_.FindFiles(pattern, names);
  }
  int FileSize(std::string_view path, uint64_t& size) override { return target_.FileSize(path, size); }
  void ConsoleWrite(std::string_view text) override { target_.ConsoleWrite(text); }
  void ConsoleColor(int foreground, int background) override { target_.ConsoleColor(foreground, background); }
  void ErrorWrite(std::string_view text) override { target_.ErrorWrite(text); }
  std::string UnmappedDrive(std::string_view path) override { return target_.UnmappedDrive(path); }
  std::string HostPathOf(std::string_view path) override { return target_.HostPathOf(path); }
  int ConsoleWriteFailure() override { return target_.ConsoleWriteFailure(); }
  LocalTime Now() override { return target_.Now(); }
  // The target alone answers this, so a failure that a derived host makes up without calling the
  // target is unknown here unless this is overridden as well.
  int LastError() override { return target_.LastError(); }
  int PendingInterrupt() override { return target_.PendingInterrupt(); }

 private:
  Host& target_;
};

}  // namespace tidemark
