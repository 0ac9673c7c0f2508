// A host wrapper for tests that numbers every file-service and search call
// from 1, records each as a typed operation, and at a chosen operation makes
// the call fail, reports a stop signal from then on, or cuts the power of the
// FakeHost underneath. UnlockDirectory (which cannot fail), the console and
// the clock pass through unnumbered.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_wrapper.h"
#include "tests/support/fake_host.h"

namespace tidemark {

enum class OpKind {
  kOpen,
  kClose,
  kRead,
  kWrite,
  kLength,
  kSync,
  kRemove,
  kRename,
  kExists,
  kSyncDirectory,
  kStat,
  kReplace,
  kCheckDirectoryWritable,
  kSyncFileSystem,
  kLockDirectory,
  kFindFiles,
  kFileSize,
  kLink,
  kFreeSpace,
  kCopyPermissions,
};

struct Operation {
  OpKind kind;
  std::string path;  // normalised (NormalisedDosPath); for a handle, the file it was opened on; Rename, Replace and Link: the source; CopyPermissions: the file changed
  bool operator==(const Operation&) const = default;
};

// "Remove C:\MSGS\MD001.BAK": what a test names in a message.
std::string ToString(const Operation& operation);
// For GoogleTest's messages.
inline void PrintTo(const Operation& operation, std::ostream* out) { *out << ToString(operation); }

class FaultInjectingHost : public HostWrapper {
 public:
  explicit FaultInjectingHost(Host& target) : HostWrapper(target) {}
  // CrashAtOperation needs the fake host whose power it cuts.
  explicit FaultInjectingHost(FakeHost& target) : HostWrapper(target), fake_(&target) {}

  // The operations since construction or ResetOperations, the first being number 1.
  const std::vector<Operation>& Operations() const { return operations_; }
  int OperationCount() const { return static_cast<int>(operations_.size()); }
  void ResetOperations() { operations_.clear(); }
  // The number of the first operation after number `after` of this kind on path ("" any path); 0 if none.
  int NumberOf(OpKind kind, std::string_view path = "", int after = 0) const;
  // The number of operations of this kind.
  int CountOf(OpKind kind) const;

  // Operation number k fails with the code and has no effect.
  void FailOperation(int k, int code, int hostError = 0) {
    failAt_ = k;
    failCode_ = code;
    failHostError_ = hostError;
  }
  // From operation k on, PendingInterrupt reports the signal.
  void InterruptAtOperation(int k, int signal) { interruptAt_ = k; interruptSignal_ = signal; }
  // The fake host crashes just before operation k takes effect.
  void CrashAtOperation(int k) { crashAt_ = k; }

  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override;
  int Close(FileHandle handle) override;
  int Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) override;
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
  int FindFiles(std::string_view pattern, std::vector<std::string>& names) override;
  int FileSize(std::string_view path, uint64_t& size) override;
  int PendingInterrupt() override;
  // An injected failure has no host reason; a real one keeps the target's.
  int LastError() override { return injectedLast_ ? failHostError_ : HostWrapper::LastError(); }

 private:
  // Records the operation; the injected code when this one is to fail, else 0.
  int Step(OpKind kind, std::string_view path);
  int Step(OpKind kind, FileHandle handle);

  FakeHost* fake_ = nullptr;
  std::vector<Operation> operations_;
  std::map<FileHandle, std::string> opened_;  // path of each handle this host saw opened
  int failAt_ = 0;
  int failCode_ = 0;
  int failHostError_ = 0;  // what LastError gives for the injected failure
  int interruptAt_ = 0;
  int interruptSignal_ = 0;
  int crashAt_ = 0;
  bool injectedLast_ = false;  // the last operation failed by injection
};

}  // namespace tidemark
