// One run at a time per board directory.
#include "msgbase/directory_lock.h"

#include <algorithm>

#include "core/error_trap.h"
#include "core/error_words.h"
#include "dos/dos_names.h"
#include "msgbase/pack_journal.h"

namespace tidemark {

DirectoryLock::DirectoryLock(State& state, std::string_view path) : state_(state), key_(FoldCase(path)) {
  auto& held = state_.heldLocks;
  auto it = std::find_if(held.begin(), held.end(), [&](const HeldLock& lock) { return lock.directory == key_; });
  if (it != held.end()) {
    ++it->depth;
    joined_ = true;
    return;
  }
  CheckInterrupt(state_);
  LockHandle handle = 0;
  // The lock names a file of the directory, so the host locks the directory that holds it.
  const int code = state_.host.LockDirectory(JournalName(path), kLockWaitSeconds, handle);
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
    failure_ = ErrorInWords(code, state_.host.LastError());
    return;
  }
  held.push_back({key_, handle, 1});
  joined_ = true;
}

DirectoryLock::~DirectoryLock() {
  if (!joined_) return;
  auto& held = state_.heldLocks;
  auto it = std::find_if(held.begin(), held.end(), [&](const HeldLock& lock) { return lock.directory == key_; });
  if (it == held.end() || --it->depth > 0) return;
  state_.host.UnlockDirectory(it->handle);
  held.erase(it);
}

}  // namespace tidemark
