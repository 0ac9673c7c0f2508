// Truncate, and the trim to a number of messages that Date_Delete shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Does nothing for a count below 1.
void TruncateBoard(State& state, int16_t board, std::string_view path, int16_t msgsToKeep);
// TruncateBoard without the guard, so that 0 empties the board: Date delete
// uses it when every record is old enough.
// why names the trim in the list of dropped messages.
void TrimBoardTo(State& state, int16_t board, std::string_view path, int16_t msgsToKeep, std::string_view why);

}  // namespace tidemark
