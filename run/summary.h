// The table --summary shows after a run.
#pragma once

#include <string>
#include <vector>

#include "core/board_outcome.h"

namespace tidemark {

// A heading, one row per board a command or pass acted on (in the order of
// the run), and a totals line; each line ends in a line end.
std::string SummaryTable(const std::vector<BoardOutcome>& outcomes);

}  // namespace tidemark
