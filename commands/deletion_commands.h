#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

using KillMode = int16_t;
inline constexpr KillMode KillFrom = 1;
inline constexpr KillMode KillTo = 2;
inline constexpr KillMode KillBoth = 3;

void KillUserMsgs(State& state, std::string_view userName, KillMode mode);
void KillReceivedMsgs(State& state);
void KillSubjectMsgs(State& state, std::string_view text);

}  // namespace tidemark
