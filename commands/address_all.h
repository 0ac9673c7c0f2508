// All: every message of the board readdressed to "All" as public, in place.
#pragma once


#include "core/state.h"

namespace tidemark {

void AddressAll(State& state);

}  // namespace tidemark
