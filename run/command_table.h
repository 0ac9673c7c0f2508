// The commands of control lines, one row per command letter.
#pragma once

#include <cstdint>
#include <vector>

#include "core/state.h"

namespace tidemark {

enum class CommandResult {
  kUnknownLetter,  // no row of the table has the letter
  kBadLine,        // the line does not fit the row; nothing ran
  kRan,
};

// Runs the command of the given (upper-case) letter for the current control
// line, whose words are in the command words: one row per command letter.
CommandResult RunMaintenanceCommand(State& state, char letter);

// What a row asks of its control lines: the letter, and whether a word must follow the command's.
struct CommandSyntax {
  char letter;
  bool needsArgument;
};
std::vector<CommandSyntax> CommandSyntaxes();

}  // namespace tidemark
