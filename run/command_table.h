// The commands of control lines, one row per command letter.
#pragma once

#include <cstdint>
#include <string>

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

// The command of the current control line as the run reads it, without running it.
struct CommandReading {
  CommandResult result = CommandResult::kUnknownLetter;  // kRan when the line fits its row
  const char* name = "";  // the command's name in the control file: "Kill"
  bool pass = false;      // a Pack line for board 0: the pack-all pass
  std::string argument;   // what the command takes from the line, as text
};
CommandReading ReadMaintenanceCommand(const State& state, char letter);
}  // namespace tidemark
