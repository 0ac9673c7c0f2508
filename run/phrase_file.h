// The phrase file of a Contents line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tidemark {

// The phrases of a phrase file: the first 18 characters of each non-empty
// line, blank-padded, up to 3640 lines; nothing when the file could not be
// opened, which is the run's problem: the line of the board in path does nothing.
std::optional<std::vector<Phrase>> LoadPhrases(State& state, int16_t board, std::string_view path,
                                               std::string_view fileName);

}  // namespace tidemark
