// What every command does before it touches a board: take the directory's
// lock (waiting a bounded time for another run) and finish or undo what an
// earlier run left half-done there.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"
#include "msgbase/directory_lock.h"
#include "msgbase/pack_request.h"

namespace tidemark {

class BoardAccess {
 public:
  // Reports a board skipped because another run holds its directory.
  BoardAccess(State& state, int16_t board, std::string_view path);
  bool granted() const { return !lock_.refused() && !left_; }

 private:
  DirectoryLock lock_;
  bool left_ = false;
};

// A Pack or Contents line for one board: the pack with the access it needs.
PackResult PackOneBoard(State& state, const PackRequest& request);

}  // namespace tidemark
