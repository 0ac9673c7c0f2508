#pragma once

#include "app/state.h"

namespace tidemark {

void AdjustLastRead(State& state);

}  // namespace tidemark
