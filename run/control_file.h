// The control-file runner and its syntax-error report.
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

}  // namespace tidemark
