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
// The board a control line names, as read.
struct BoardLine {
  std::optional<std::string> whyNot;  // why the line names no board; nothing when it does
  int16_t board = 0;
  std::string path;  // the board directory, ending in a backslash, or empty for the current directory
};
// Reads a control line's words into the command words, and its board number and path.
BoardLine ReadBoardLine(State& state, const std::string& line);
// The current line's command letter, in upper case.
char CommandLetter(const State& state);
// Shows and logs the syntax-error report for a control line as read, and
// keeps it as the run's problem: the line by its number (from 1) and why it
// does not fit.
void ReportBadLine(State& state, std::string_view line, int number, std::string_view why);

}  // namespace tidemark
