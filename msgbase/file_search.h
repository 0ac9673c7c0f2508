#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Results: 0 found; -1 empty pattern; 2, 3 or 18 from the search.
int16_t FindFirstFile(State& state, std::string_view pattern, int16_t attributes);
int16_t FindNextFile(State& state);
// Copies the found name into the first characters of text; returns the count
// copied, or -1 (nothing copied) when text is shorter than 12 characters.
int16_t FoundFileName(State& state, std::string& text);
void FoundFileSize(State& state, int16_t& low, int16_t& high);
// The found file's size as a number, both halves taken unsigned.
uint32_t FoundFileSizeValue(State& state);

}  // namespace tidemark
