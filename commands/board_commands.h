// The board commands that rewrite headers in place (All, Switch) and Date_Delete.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

void DateDelete(State& state, int16_t ageLimitDays);
void AddressAll(State& state);
// identity is "SYSOP" or "AKA".
void SwitchNames(State& state, std::string_view identity);

}  // namespace tidemark
