// Switch: the operator's two names swapped in every header of the board, in place.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Works on the board of that number in the directory path (ending in a
// backslash, or empty for the current directory).
// identity is "SYSOP" or "AKA".
void SwitchNames(State& state, int16_t board, std::string_view path, std::string_view identity);

}  // namespace tidemark
