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

// The command of the current control line as the run reads it, without running it.
struct CommandReading {
  std::optional<std::string> whyNot;  // why the line does not fit its row; nothing when it does
  const char* name = "";              // the command's name in the control file: "Kill"
  std::string argument;               // what the command takes from the line, as text
};
CommandReading ReadMaintenanceCommand(const State& state, char letter);

}  // namespace tidemark
