#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tidemark {

// Fills the command words (1 to 10) from a text; returns the word count.
int16_t SplitWords(State& state, std::string_view text);
// Reads the parameter file, shows the banner and applies the options; ends the
// run (EndOfRun) with the usage screen when there is nothing to do.
void ReadCommandLine(State& state, std::string_view commandLine);
// A directory as board commands expect it: ending in a backslash unless empty.
std::string WithTrailingBackslash(std::string_view directory);

}  // namespace tidemark
