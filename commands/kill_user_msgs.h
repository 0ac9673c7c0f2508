// UserKill, From and Both: the messages to, from, or to or from a user go, and the board is packed.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tidemark {

// Which name fields of a header a user kill tests.
enum class KillMode { kFrom, kTo, kBoth };

void KillUserMsgs(State& state, std::string_view userName, KillMode mode);

}  // namespace tidemark
