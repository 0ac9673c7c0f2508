// Kill: the messages whose subject holds a text go, and the board is packed.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tidemark {

void KillSubjectMsgs(State& state, std::string_view text);

}  // namespace tidemark
