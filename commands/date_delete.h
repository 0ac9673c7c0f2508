// Date_Delete: a board trimmed to the messages newer than an age limit.
#pragma once

#include <cstdint>

#include "core/state.h"

namespace tidemark {

void DateDelete(State& state, int16_t ageLimitDays);

}  // namespace tidemark
