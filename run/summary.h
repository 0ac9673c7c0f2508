// The table --summary shows after a run.
#pragma once

#include <string>
#include <vector>

#include "core/board_outcome.h"
#include "core/problem.h"

namespace tidemark {

// A heading, one row per board a command or pass acted on (in the order of
// the run), one per board skipped or line that did nothing (the problems that
// have no row of their own yet), and a totals line; each line ends in a line end.
std::string SummaryTable(const std::vector<BoardOutcome>& outcomes, const std::vector<Problem>& problems);

}  // namespace tidemark
