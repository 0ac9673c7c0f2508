#pragma once

#include "core/state.h"

namespace tidemark {

// Reads the log file name, akaName and sysopName from LUMAPARM.LUM.
void ReadParamFile(State& state);

}  // namespace tidemark
