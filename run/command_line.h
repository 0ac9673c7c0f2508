// The command line: the words of a text, the options and the usage screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tidemark {

// Fills the command words (1 to 10) from a text; returns the word count.
int16_t SplitWords(State& state, std::string_view text);
// Reads the parameter file, shows the banner and applies the options. False
// when the run ends here: no parameter file, or nothing to do (the usage
// screen is shown). A restore needs neither a control file nor -A.
[[nodiscard]] bool ReadCommandLine(State& state, std::string_view commandLine);
// A line written straight to the console in a colour on black.
struct ScreenLine {
  int color;
  const char* text;
};
// Writes the lines, each with its line end, and leaves the console in 7 on 0.
void WriteScreenLines(Console& console, std::span<const ScreenLine> lines);
// The options and control-file commands of the usage screen.
std::span<const ScreenLine> UsageTable();
// The options the command line knows ("-A", "-F", ...), in the order they are looked up.
std::vector<std::string_view> OptionNames();

// A directory as board commands expect it: ending in a separator unless
// empty, a slash for a path written with slashes only, else a backslash.
std::string WithTrailingSeparator(std::string_view directory);

}  // namespace tidemark
