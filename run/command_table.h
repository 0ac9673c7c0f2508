// The commands of control lines, one row per command letter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/state.h"

namespace tidemark {

// Runs the command of the given (upper-case) letter for the current control
// line, whose words are in the command words: one row per command letter.
// Nothing when the command ran; else why the line does not fit, in words,
// and nothing ran.
std::optional<std::string> RunMaintenanceCommand(State& state, char letter);

// What a row asks of its control lines: the letter, and whether a word must follow the command's.
struct CommandSyntax {
  char letter;
  bool needsArgument;
};
std::vector<CommandSyntax> CommandSyntaxes();

}  // namespace tidemark
