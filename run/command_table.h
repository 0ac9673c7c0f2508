// The commands of control lines, one row per command letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tidemark {

// Runs the command of the given (upper-case) letter on the board a control
// line names (board 0: the pack-all pass over path), the line's words being in
// the command words: one row per command letter. Nothing when the command
// ran; else why the line does not fit, in words, and nothing ran.
std::optional<std::string> RunMaintenanceCommand(State& state, int16_t board, std::string_view path, char letter);

// What a row asks of its control lines: the letter, and whether a word must follow the command's.
struct CommandSyntax {
  char letter;
  bool needsArgument;
};
std::vector<CommandSyntax> CommandSyntaxes();

// The command of a control line as the run reads it for board, without running it.
struct CommandReading {
  std::optional<std::string> whyNot;  // why the line does not fit its row; nothing when it does
  const char* name = "";              // the command's name in the control file: "Kill"
  std::string argument;               // what the command takes from the line, as text
};
CommandReading ReadMaintenanceCommand(const State& state, int16_t board, char letter);

}  // namespace tidemark
