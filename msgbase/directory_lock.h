// One run at a time changes the boards of a directory: an exclusive lock on
// the directory itself (no lock file), taken before the run recovers or packs
// anything there and held until the command or batch is done.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// How long a run waits for another run on the same directory before it skips.
inline constexpr int kLockWaitSeconds = 60;

class DirectoryLock {
 public:
  // Takes the lock, or joins the one this run already holds on the directory.
  DirectoryLock(State& state, std::string_view path);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // False when another run held the directory for the whole wait.
  bool refused() const { return refused_; }

 private:
  State& state_;
  std::string key_;
  bool joined_ = false;
  bool refused_ = false;
};

}  // namespace tidemark
