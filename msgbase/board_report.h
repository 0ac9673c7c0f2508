// A line about one board that the sysop must see: on the console, in the log
// and on standard error.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Shows, logs and warns the line, on a line of its own: something done that
// the operator should know of (a recovery made).
void ReportEvent(State& state, std::string_view line);
// The same for "Board #n [P]" + text.
void ReportBoardNotice(State& state, int16_t board, std::string_view path, std::string_view text);
// "Board #n [P]" + text, where text says why the board was left as it is or
// skipped: shown and logged as a notice, and kept as the run's problem.
void ReportBoardEvent(State& state, int16_t board, std::string_view path, std::string_view text);

// P + ": " + text, where text says why the whole directory was left as it
// is: shown, logged, warned and kept as the run's problem.
void ReportDirectoryEvent(State& state, std::string_view path, std::string_view text);

// P + name + ": " + text, where text says why a file of the directory (the
// user file) was left as it is: shown, logged, warned and kept as the run's problem.
void ReportFileEvent(State& state, std::string_view path, std::string_view name, std::string_view text);

}  // namespace tidemark
