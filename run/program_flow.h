// The run from top to bottom, and the exit status that says how it ended
// (run/exit_status.h).
#pragma once

#include <string_view>

#include "host/host.h"
#include "run/exit_status.h"

namespace tidemark {

// What the long options add to a run.
struct RunOptions {
  bool dryRun = false;   // the host keeps every change to itself: log entries are shown as not written
  bool summary = false;  // a table of the boards acted on, after the run (its failed write ends in status 1)
  bool list = false;     // a line per message the run deleted or dropped, after the run
  bool check = false;    // look over the night's inputs instead of running it; nothing is written
};

// True when everything written to standard output got there (a reader that
// went away aside); else says on standard error that what was asked for
// could not be written.
bool ConsoleWritten(Console& console, std::string_view what);

// Runs the program once, top to bottom; returns its exit status.
int RunProgram(Host host, std::string_view commandLine, const RunOptions& options = {});

}  // namespace tidemark
