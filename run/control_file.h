#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Works through the control file; false when it was named but not found.
bool RunControlFile(State& state);
// Shows and logs the syntax-error report for a control line as read, and
// names the line by its number (from 1) on standard error.
void ReportBadLine(State& state, std::string_view line, int number);
// Fills phraseList from a phrase file; false when the file could not be opened.
bool LoadPhrases(State& state, std::string_view fileName);
// Reads a numeric word of a control line into value; false, leaving value as
// it was, when the number lies outside the 16-bit range.
bool ReadNumericWord(std::string_view word, int16_t& value);

}  // namespace tidemark
