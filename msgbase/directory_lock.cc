// One run at a time per board directory.
#include "msgbase/directory_lock.h"

#include "core/error_trap.h"
#include "core/error_words.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

DirectoryLock::DirectoryLock(State& state, std::string_view path) : state_(state) {
  CheckInterrupt(state_);
  // The lock names a file of the directory, so the host locks the directory that holds it.
  const int code = state_.host.files.LockDirectory(JournalName(path), kLockWaitSeconds, handle_);
  if (code == dos::kPermissionDenied) {
    // A stop signal ends the wait too: that is what the run reports, not a busy directory.
    CheckInterrupt(state_);
    refused_ = true;
    return;
  }
  // A directory that is not there holds nothing this run could change; the
  // lookup that follows says so.
  if (code == dos::kPathNotFound || code == dos::kBadFileName) return;
  if (code != dos::kOk) {
    refused_ = true;
    failure_ = ErrorInWords(code, state_.host.files.LastError());
    return;
  }
  held_ = true;
}

DirectoryLock::~DirectoryLock() {
  if (held_) state_.host.files.UnlockDirectory(handle_);
}

}  // namespace tidemark
