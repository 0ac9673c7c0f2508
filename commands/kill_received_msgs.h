// Received: the messages their addressee has read go, and the board is packed.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Works on the board of that number in the directory path (ending in a
// backslash, or empty for the current directory).
void KillReceivedMsgs(State& state, int16_t board, std::string_view path);

}  // namespace tidemark
