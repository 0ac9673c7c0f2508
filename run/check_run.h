// --check: the night's inputs (the -A directory, the control file's lines and
// their directories) looked over and reported on; nothing is changed.
#pragma once

#include "core/state.h"

namespace tidemark {

// Shows the report on standard output and each finding on standard error; the
// exit status: 0 when nothing was found, 3 when something was, 1 when the
// control file named by -F is missing. The options have been read.
int RunCheck(State& state);

}  // namespace tidemark
