/*
 * Declares one function that works on the State it is given.
 */
#pragma once

#include "app/state.h"

namespace tidemark {

void PackAllBoards(State& state);

}  // namespace tidemark
