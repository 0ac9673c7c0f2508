// Putting boards back as they were before their last pack (--restore).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// One board, or every board of the directory that has an undo record.
struct RestoreTarget {
  bool all = false;
  int16_t board = 0;
};

// Restores under the directory's lock, as one batch; false when a board asked
// for was not restored or, for all, none had a record.
bool RestoreBoards(State& state, std::string_view path, const RestoreTarget& target);

}  // namespace tidemark
