// What the long options add to a run, chosen once from the arguments.
#pragma once

#include <cstdint>
#include <optional>

namespace tidemark {

// The boards --restore puts back: one, or every board of the directory that has an undo record.
struct RestoreTarget {
  bool all = false;
  int16_t board = 0;
};

struct RunOptions {
  bool dryRun = false;   // the host keeps every change to itself: log entries are shown as not written
  bool summary = false;  // a table of the boards acted on, after the run (its failed write ends in status 1)
  bool list = false;     // a line per message the run deleted or dropped, after the run
  bool check = false;    // look over the night's inputs instead of running it; nothing is written
  // The run restores boards of the -P directory instead of a night's work.
  std::optional<RestoreTarget> restore = std::nullopt;
};

}  // namespace tidemark
