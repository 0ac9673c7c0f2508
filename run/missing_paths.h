// Standard-error lines for paths the host cannot reach: a board directory
// that does not exist, once per directory, and a drive letter with no
// mapping, once per letter, naming the setting that maps it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Tells the operator when the board directory (ending in a backslash, or
// empty for the current directory) does not exist: a problem of the line of
// board (0 for the pack-all pass).
void WarnIfBoardPathMissing(State& state, int16_t board, std::string_view directory);
// Tells the operator when the path begins with a drive that is not mapped, a
// problem of the line of board (0 where no line names the path: the pass, the
// control file); true when it does.
bool WarnIfDriveUnmapped(State& state, int16_t board, std::string_view path);
// What WarnIfDriveUnmapped says about the path, or "" when its drive is mapped.
std::string UnmappedDriveText(State& state, std::string_view path);

}  // namespace tidemark
