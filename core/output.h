// Console and log output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/problem.h"
#include "core/state.h"

namespace tidemark {

// Shows a text on the console unless the run is quiet. A text ending in ";"
// is shown without it and without a line end.
void ShowMsg(State& state, std::string_view text);
// Appends one dated entry to the log file unless logging is off.
void LogMsg(State& state, std::string_view text);
void SetColor(State& state, int foreground, int background);
// What erases the last width characters shown in place: back over them,
// blanks, and back again, so that the next text takes their columns.
std::string ErasedInPlace(std::size_t width);
// Written straight to the console, quiet or not.
void WriteConsole(State& state, std::string_view text);
// One line on standard error, "tidemark: " + text, quiet or not: what went
// wrong, for whoever watches the run.
void WarnOperator(State& state, std::string_view text);
// Keeps what the run could not do as asked and tells the operator.
void RecordProblem(State& state, Problem problem);
// A path for the operator: as written, and the host path it maps to when that reads differently.
std::string WithHostPath(State& state, std::string_view path);

}  // namespace tidemark
