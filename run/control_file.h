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
// board path and its words into the command words; the command letter in
// upper case, or nothing when the line cannot name a board.
std::optional<char> ReadBoardLine(State& state, const std::string& line);
// Shows and logs the syntax-error report for a control line as read, and
// names the line by its number (from 1) on standard error.
void ReportBadLine(State& state, std::string_view line, int number);

}  // namespace tidemark
