#pragma once

#include "core/state.h"

namespace tidemark {

void PackAllBoards(State& state);

}  // namespace tidemark
