// The run from top to bottom, and the exit status that says how it ended.
#pragma once

#include <optional>
#include <string_view>

#include "core/run_options.h"
#include "host/host.h"

namespace tidemark {

namespace exit_status {
inline constexpr int kDone = 0;        // the run reached its end
inline constexpr int kFailed = 1;      // a fatal error, or the control file named by -F not found
inline constexpr int kUsage = 2;       // the usage screen, or no parameter file
inline constexpr int kProblems = 3;    // the run reached its end, but something was not done as asked
inline constexpr int kSignalBase = 128;  // + the stop signal's number
}  // namespace exit_status

// True when everything written to standard output got there (a reader that
// went away aside); else says on standard error that what was asked for
// could not be written.
bool ConsoleWritten(Host& host, std::string_view what);

// Runs the program once, top to bottom; returns its exit status.
int RunProgram(Host& host, std::string_view commandLine, const RunOptions& options = {});

}  // namespace tidemark
