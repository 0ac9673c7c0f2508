// The control-file runner and its syntax-error report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Works through the control file; false when it was named but not found.
bool RunControlFile(State& state);
// Reads a control line's board number and path into the current board and
// board path and its words into the command words; nothing when the line
// names a board, else why it does not.
std::optional<std::string> ReadBoardLine(State& state, const std::string& line);
// The current line's command letter, in upper case.
char CommandLetter(const State& state);
// Shows and logs the syntax-error report for a control line as read, and
// keeps it as the run's problem: the line by its number (from 1) and why it
// does not fit.
void ReportBadLine(State& state, std::string_view line, int number, std::string_view why);

}  // namespace tidemark
