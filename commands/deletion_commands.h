// The commands that mark messages deleted by a criterion and pack the board.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Which name fields of a header a user kill tests.
enum class KillMode { kFrom, kTo, kBoth };

void KillUserMsgs(State& state, std::string_view userName, KillMode mode);
void KillReceivedMsgs(State& state);
void KillSubjectMsgs(State& state, std::string_view text);

}  // namespace tidemark
