// One run at a time changes the boards of a directory: an exclusive lock on
// the directory itself (no lock file), taken before the run recovers or packs
// anything there and held until the command or batch is done.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// How long a run waits for another run on the same directory before it skips.
inline constexpr int kLockWaitSeconds = 60;

class DirectoryLock {
 public:
  // Takes the lock; on a directory this run already holds, the host nests it.
  DirectoryLock(State& state, std::string_view path);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // True when the run may not work on the directory: another run held it for
  // the whole wait, or the lock could not be taken (failure says why).
  bool refused() const { return refused_; }
  // Why the lock could not be taken, in words ("access refused (75, EACCES)");
  // nothing when it was taken or another run held it.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  State& state_;
  LockHandle handle_ = 0;
  bool held_ = false;
  bool refused_ = false;
  std::optional<std::string> failure_;
};

}  // namespace tidemark
