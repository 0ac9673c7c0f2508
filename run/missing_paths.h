// Standard-error lines for paths the host cannot reach: a board directory
// that does not exist, once per directory, and a drive letter with no
// mapping, once per letter, naming the setting that maps it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Each is the problem of the line of board (0 for the pack-all pass and for
// what no line names, as the control file).

// Tells the operator when the board directory (ending in a backslash, or
// empty for the current directory) does not exist.
void WarnIfBoardPathMissing(State& state, int16_t board, std::string_view directory);
// Tells the operator when the path begins with a drive that is not mapped;
// true when it does.
bool WarnIfDriveUnmapped(State& state, int16_t board, std::string_view path);

}  // namespace tidemark
