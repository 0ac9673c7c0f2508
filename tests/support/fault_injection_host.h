// A host wrapper for tests that numbers every file-system call from 1,
// records each as a typed operation, and at a chosen operation makes the call
// fail, reports a stop signal from then on, or cuts the power of the FakeHost
// underneath. UnlockDirectory (which cannot fail), LastError, the console and
// the rest of the process pass through unnumbered.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system_wrapper.h"
#include "host/host.h"
#include "tests/support/fake_host.h"

namespace tidemark {

using OpKind = FileCall;

struct Operation {
  OpKind kind;
  std::string path;  // normalised (NormalisedDosPath); for a handle, the file it was opened on; Rename, Replace and Link: the source; CopyPermissions: the file changed
  bool operator==(const Operation&) const = default;
};

// "Remove C:\MSGS\MD001.BAK": what a test names in a message.
std::string ToString(const Operation& operation);
// For GoogleTest's messages.
inline void PrintTo(const Operation& operation, std::ostream* out) { *out << ToString(operation); }

class FaultInjectingHost : public FileSystemWrapper, public Process {
 public:
  explicit FaultInjectingHost(Host target) : FileSystemWrapper(target.files), target_(target) {}
  // CrashAtOperation needs the fake host whose power it cuts.
  explicit FaultInjectingHost(FakeHost& target) : FaultInjectingHost(Host(target)) { fake_ = &target; }

  // The program's view: these files and this process, the target's console.
  operator Host() { return Host{*this, target_.console, *this}; }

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

  // The path each handle was opened on, so that a call on it is recorded with it.
  int Open(std::string_view path, OpenMode mode, FileHandle& handle) override;
  int Close(FileHandle handle) override;
  // An injected failure has no host reason; a real one keeps the target's.
  int LastError() override { return injectedLast_ ? failHostError_ : FileSystemWrapper::LastError(); }

  int PendingInterrupt() override;
  LocalTime Now() override { return target_.process.Now(); }
  std::string UnmappedDrive(std::string_view path) override { return target_.process.UnmappedDrive(path); }
  std::string HostPathOf(std::string_view path) override { return target_.process.HostPathOf(path); }

 private:
  // Records the operation; the injected code when this one is to fail, else 0.
  int Before(OpKind kind, std::string_view path, FileHandle handle) override;

  Host target_;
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
