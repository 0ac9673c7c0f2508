// Switch: the operator's two names swapped in every header of the board, in place.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tidemark {

// identity is "SYSOP" or "AKA".
void SwitchNames(State& state, std::string_view identity);

}  // namespace tidemark
