// What the long options add to a run, chosen once from the arguments.
#pragma once

namespace tidemark {

struct RunOptions {
  bool dryRun = false;   // the host keeps every change to itself: log entries are shown as not written
  bool summary = false;  // a table of the boards acted on, after the run (its failed write ends in status 1)
  bool list = false;     // a line per message the run deleted or dropped, after the run
  bool check = false;    // look over the night's inputs instead of running it; nothing is written
};

}  // namespace tidemark
