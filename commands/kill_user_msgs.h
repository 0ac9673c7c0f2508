// UserKill, From and Both: the messages to, from, or to or from a user go, and the board is packed.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Which name fields of a header a user kill tests.
enum class KillMode { kFrom, kTo, kBoth };

// Works on the board of that number in the directory path (ending in a
// backslash, or empty for the current directory).
void KillUserMsgs(State& state, int16_t board, std::string_view path, std::string_view userName, KillMode mode);

}  // namespace tidemark
