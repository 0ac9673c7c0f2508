// The run from top to bottom, and the exit status that says how it ended.
#pragma once

#include <optional>
#include <string_view>

#include "commands/restore_boards.h"
#include "host/host.h"

namespace tidemark {

namespace exit_status {
inline constexpr int kDone = 0;        // the run reached its end
inline constexpr int kFailed = 1;      // a fatal error, or the control file named by -F not found
inline constexpr int kUsage = 2;       // the usage screen, or no parameter file
inline constexpr int kProblems = 3;    // the run reached its end, but something was not done as asked
inline constexpr int kSignalBase = 128;  // + the stop signal's number
}  // namespace exit_status

// What the long options add to a run.
struct RunOptions {
  bool dryRun = false;   // the host keeps every change to itself: log entries are shown as not written
  bool summary = false;  // a table of the boards acted on, after the run (its failed write ends in status 1)
  bool list = false;     // a line per message the run deleted or dropped, after the run
  bool check = false;    // look over the night's inputs instead of running it; nothing is written
  // The run restores boards of the -P directory instead of a night's work.
  std::optional<RestoreTarget> restore = std::nullopt;
};

// True when everything written to standard output got there (a reader that
// went away aside); else says on standard error that what was asked for
// could not be written.
bool ConsoleWritten(Host& host, std::string_view what);

// Runs the program once, top to bottom; returns its exit status.
int RunProgram(Host& host, std::string_view commandLine, const RunOptions& options = {});

}  // namespace tidemark
