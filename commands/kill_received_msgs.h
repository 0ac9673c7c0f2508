// Received: the messages their addressee has read go, and the board is packed.
#pragma once


#include "core/state.h"

namespace tidemark {

void KillReceivedMsgs(State& state);

}  // namespace tidemark
