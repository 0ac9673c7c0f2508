// Date_Delete: a board trimmed to the messages newer than an age limit.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Works on the board of that number in the directory path (ending in a
// backslash, or empty for the current directory).
void DateDelete(State& state, int16_t board, std::string_view path, int16_t ageLimitDays);

}  // namespace tidemark
