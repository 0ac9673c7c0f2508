// A host wrapper that records every operation and fails or interrupts a chosen one.
#include "tests/support/fault_injection_host.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace tidemark {

std::string ToString(const Operation& operation) {
  static constexpr const char* kNames[] = {
      "Open",          "Close", "Read",    "Write",                  "Length",         "Sync",
      "Remove",        "Rename", "Exists", "SyncDirectory",          "Stat",           "Replace",
      "CheckDirectoryWritable", "SyncFileSystem", "LockDirectory", "FindFiles", "FileSize", "Link", "FreeSpace", "CopyPermissions",
  };
  static_assert(std::size(kNames) == static_cast<std::size_t>(OpKind::kCopyPermissions) + 1, "a name for every kind");
  return std::string(kNames[static_cast<int>(operation.kind)]) + " " + operation.path;
}

int FaultInjectingHost::NumberOf(OpKind kind, std::string_view path, int after) const {
  const std::string wanted = NormalisedDosPath(path);
  for (std::size_t i = static_cast<std::size_t>(std::max(after, 0)); i < operations_.size(); ++i) {
    if (operations_[i].kind == kind && (wanted.empty() || operations_[i].path == wanted)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

int FaultInjectingHost::CountOf(OpKind kind) const {
  return static_cast<int>(std::count_if(operations_.begin(), operations_.end(),
                                        [&](const Operation& operation) { return operation.kind == kind; }));
}

int FaultInjectingHost::Step(OpKind kind, std::string_view path) {
  operations_.push_back({kind, NormalisedDosPath(path)});
  const int number = OperationCount();
  if (number == crashAt_) {
    if (!fake_) throw std::logic_error("CrashAtOperation needs a FakeHost underneath");
    fake_->Crash();
  }
  injectedLast_ = number == failAt_;
  return injectedLast_ ? failCode_ : dos::kOk;
}

int FaultInjectingHost::Step(OpKind kind, FileHandle handle) {
  auto it = opened_.find(handle);
  return Step(kind, it == opened_.end() ? std::string_view() : std::string_view(it->second));
}

int FaultInjectingHost::Open(std::string_view path, OpenMode mode, FileHandle& handle) {
  if (int code = Step(OpKind::kOpen, path)) return code;
  int code = HostWrapper::Open(path, mode, handle);
  if (code == dos::kOk) opened_[handle] = NormalisedDosPath(path);
  return code;
}

int FaultInjectingHost::Close(FileHandle handle) {
  if (int code = Step(OpKind::kClose, handle)) return code;
  int code = HostWrapper::Close(handle);
  if (code == dos::kOk) opened_.erase(handle);
  return code;
}

int FaultInjectingHost::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  if (int code = Step(OpKind::kRead, handle)) return code;
  return HostWrapper::Read(handle, offset, data, size, got);
}

int FaultInjectingHost::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  if (int code = Step(OpKind::kWrite, handle)) return code;
  return HostWrapper::Write(handle, offset, data, size);
}

int FaultInjectingHost::Length(FileHandle handle, uint64_t& length) {
  if (int code = Step(OpKind::kLength, handle)) return code;
  return HostWrapper::Length(handle, length);
}

int FaultInjectingHost::Sync(FileHandle handle) {
  if (int code = Step(OpKind::kSync, handle)) return code;
  return HostWrapper::Sync(handle);
}

int FaultInjectingHost::Remove(std::string_view path) {
  if (int code = Step(OpKind::kRemove, path)) return code;
  return HostWrapper::Remove(path);
}

int FaultInjectingHost::Rename(std::string_view from, std::string_view to) {
  if (int code = Step(OpKind::kRename, from)) return code;
  return HostWrapper::Rename(from, to);
}

int FaultInjectingHost::Exists(std::string_view path) {
  if (int code = Step(OpKind::kExists, path)) return code;
  return HostWrapper::Exists(path);
}

int FaultInjectingHost::SyncDirectory(std::string_view path) {
  if (int code = Step(OpKind::kSyncDirectory, path)) return code;
  return HostWrapper::SyncDirectory(path);
}

int FaultInjectingHost::Stat(std::string_view path, FileStat& stat) {
  if (int code = Step(OpKind::kStat, path)) return code;
  return HostWrapper::Stat(path, stat);
}

int FaultInjectingHost::Replace(std::string_view from, std::string_view to) {
  if (int code = Step(OpKind::kReplace, from)) return code;
  return HostWrapper::Replace(from, to);
}

int FaultInjectingHost::CheckDirectoryWritable(std::string_view path) {
  if (int code = Step(OpKind::kCheckDirectoryWritable, path)) return code;
  return HostWrapper::CheckDirectoryWritable(path);
}

int FaultInjectingHost::SyncFileSystem(std::string_view path) {
  if (int code = Step(OpKind::kSyncFileSystem, path)) return code;
  return HostWrapper::SyncFileSystem(path);
}

int FaultInjectingHost::LockDirectory(std::string_view path, int waitSeconds, LockHandle& lock) {
  if (int code = Step(OpKind::kLockDirectory, path)) return code;
  return HostWrapper::LockDirectory(path, waitSeconds, lock);
}

int FaultInjectingHost::FindFiles(std::string_view pattern, std::vector<std::string>& names) {
  if (int code = Step(OpKind::kFindFiles, pattern)) {
    names.clear();
    return code;
  }
  return HostWrapper::FindFiles(pattern, names);
}

int FaultInjectingHost::FileSize(std::string_view path, uint64_t& size) {
  if (int code = Step(OpKind::kFileSize, path)) return code;
  return HostWrapper::FileSize(path, size);
}

int FaultInjectingHost::Link(std::string_view from, std::string_view to) {
  if (int code = Step(OpKind::kLink, from)) return code;
  return HostWrapper::Link(from, to);
}

int FaultInjectingHost::FreeSpace(std::string_view path, uint64_t& bytes) {
  if (int code = Step(OpKind::kFreeSpace, path)) return code;
  return HostWrapper::FreeSpace(path, bytes);
}

int FaultInjectingHost::CopyPermissions(std::string_view model, std::string_view path) {
  if (int code = Step(OpKind::kCopyPermissions, path)) return code;
  return HostWrapper::CopyPermissions(model, path);
}

int FaultInjectingHost::PendingInterrupt() {
  if (interruptAt_ > 0 && OperationCount() >= interruptAt_) return interruptSignal_;
  return HostWrapper::PendingInterrupt();
}

}  // namespace tidemark
