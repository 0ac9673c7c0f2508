// A host wrapper that records every operation and fails or interrupts a chosen one.
#include "tests/support/fault_injection_host.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace tidemark {

std::string ToString(const Operation& operation) {
  static constexpr const char* kNames[] = {
      "Open",          "Close",         "Read",      "Write",         "Length",         "Sync",
      "Remove",        "Rename",        "SyncDirectory", "Stat",     "Replace",        "CheckDirectoryWritable",
      "SyncFileSystem", "LockDirectory", "FindFiles", "Link",        "FreeSpace",      "CopyPermissions",
      "LockDirectoryShared", "ListDirectory",
  };
  // The names are looked up by the enumerator's value, so they must stand in enum order; this
  // checks only how many there are.
  static_assert(std::size(kNames) == static_cast<std::size_t>(OpKind::kListDirectory) + 1, "a name for every kind");
  return std::string(kNames[static_cast<int>(operation.kind)]) + " " + operation.path;
}

// Numbers start at 1 and indexes at 0, so index `after` is operation after + 1: with after = 3 the
// search starts at operation 4, and passing a result back in finds the next match.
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

int FaultInjectingHost::Before(OpKind kind, std::string_view path, FileHandle handle) {
  // A call on a handle takes its path from opened_; an unknown handle is recorded with an empty
  // one.
  if (handle >= 0) {
    auto it = opened_.find(handle);
    path = it == opened_.end() ? std::string_view() : std::string_view(it->second);
  }
  operations_.push_back({kind, NormalisedDosPath(path)});
  // The operation is already in the count, so the first is 1 and a failAt_ or crashAt_ of 0
  // matches none.
  const int number = OperationCount();
  // A crash alone still returns kOk here; the frozen fake then fails the call itself with 57.
  if (number == crashAt_) {
    if (!fake_) throw std::logic_error("CrashAtOperation needs a FakeHost underneath");
    fake_->Crash();
  }
  // Set anew by each operation, so LastError gives the injected reason only until the next
  // numbered call.
  injectedLast_ = number == failAt_;
  return injectedLast_ ? failCode_ : dos::kOk;
}

int FaultInjectingHost::Open(std::string_view path, OpenMode mode, FileHandle& handle) {
  const int code = FileSystemWrapper::Open(path, mode, handle);
  if (code == dos::kOk) opened_[handle] = NormalisedDosPath(path);
  return code;
}

int FaultInjectingHost::Close(FileHandle handle) {
  const int code = FileSystemWrapper::Close(handle);
  // A failed close keeps the path for later calls on the handle.
  if (code == dos::kOk) opened_.erase(handle);
  return code;
}

int FaultInjectingHost::PendingInterrupt() {
  if (interruptAt_ > 0 && OperationCount() >= interruptAt_) return interruptSignal_;
  return target_.process.PendingInterrupt();
}

}  // namespace tidemark
