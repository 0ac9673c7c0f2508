// The phrase file of a Contents line.
#pragma once

#include <string_view>

#include "core/state.h"

namespace tidemark {

// Fills phraseList from a phrase file: the first 18 characters of each
// non-empty line, up to 3640 lines; false when the file could not be opened.
bool LoadPhrases(State& state, std::string_view fileName);

}  // namespace tidemark
