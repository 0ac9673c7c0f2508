// The pack-all pass: every board of a directory up to the highest number, in
// batches committed together, with one pass over the user file per batch.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// A highest board outside 1 to 639 means 639.
void PackAllBoards(State& state, std::string_view path, int16_t highestBoard);

}  // namespace tidemark
