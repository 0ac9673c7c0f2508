// The board commands that rewrite headers in place (All, Switch) and Date_Delete.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Each works on the board of that number in the directory path (ending in a
// backslash, or empty for the current directory).
void DateDelete(State& state, int16_t board, std::string_view path, int16_t ageLimitDays);
void AddressAll(State& state, int16_t board, std::string_view path);
// identity is "SYSOP" or "AKA".
void SwitchNames(State& state, int16_t board, std::string_view path, std::string_view identity);

}  // namespace tidemark
