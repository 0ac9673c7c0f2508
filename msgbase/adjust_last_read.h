/*
 * Declares the remapping of users' last-read pointers after a pack.
 */
#pragma once

#include "core/state.h"

namespace tidemark {

void AdjustLastRead(State& state);

}  // namespace tidemark
