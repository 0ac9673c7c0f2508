#pragma once

#include <cstdint>

#include "core/state.h"

namespace tidemark {

void PackBoard(State& state);
int16_t HasDeletedMsgs(State& state);
// A board of more records than a 16-bit last-read pointer can count is left
// untouched: shows and logs that, and returns true, for such a record count.
bool ReportOversizedBoard(State& state, int64_t recordCount);

}  // namespace tidemark
