// Standard-error lines for paths the host cannot reach: a board directory
// that does not exist, once per directory, and a drive letter with no
// mapping, once per letter, naming the setting that maps it.
#pragma once

#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Tells the operator when the board directory (ending in a backslash, or
// empty for the current directory) does not exist.
void WarnIfBoardPathMissing(State& state, std::string_view directory);
// Tells the operator when the path begins with a drive that is not mapped;
// true when it does.
bool WarnIfDriveUnmapped(State& state, std::string_view path);
// What WarnIfDriveUnmapped says about the path, or "" when its drive is mapped.
std::string UnmappedDriveText(State& state, std::string_view path);

}  // namespace tidemark
