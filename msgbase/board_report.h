// A line about one board that the sysop must see: on the console, in the log
// and on standard error.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Shows, logs and warns the line, on a line of its own.
void ReportEvent(State& state, std::string_view line);
// The same for "Board #n [P]" + text.
void ReportBoardEvent(State& state, int16_t board, std::string_view path, std::string_view text);

}  // namespace tidemark
