// The run from top to bottom, and the exit status that says how it ended
// (run/exit_status.h).
#pragma once

#include <optional>
#include <string_view>

#include "core/run_options.h"
#include "host/host.h"
#include "run/exit_status.h"

namespace tidemark {


// True when everything written to standard output got there (a reader that
// went away aside); else says on standard error that what was asked for
// could not be written.
bool ConsoleWritten(Console& console, std::string_view what);

// Runs the program once, top to bottom; returns its exit status.
int RunProgram(Host host, std::string_view commandLine, const RunOptions& options = {});

}  // namespace tidemark
