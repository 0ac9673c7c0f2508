// The bulletin-board system's parameter file (LUMAPARM.LUM): the lines the program takes from it.
#pragma once

#include "core/state.h"

namespace tidemark {

// Reads the log file name, akaName and sysopName from LUMAPARM.LUM; false,
// with its message shown, when the file is not there.
[[nodiscard]] bool ReadParamFile(State& state);

}  // namespace tidemark
