#include "run/command_table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "run/control_file.h"
#include "core/error_trap.h"
#include "commands/board_commands.h"
#include "commands/deletion_commands.h"
#include "commands/truncate_board.h"
#include "dos/dos_names.h"
#include "dos/numbers.h"

namespace tidemark {
namespace {

enum class Argument {
  kNone,
  kNumber,      // word 4 as a number, into the row's state item
  kJoinedText,  // words 4 to the last, joined with single blanks
  kIdentity,    // word 4 in upper case: "SYSOP" or "AKA"
};

enum class Verify { kUnchanged, kOff };

struct MaintenanceCommand {
  char letter;
  int16_t wordsNeeded;
  Argument argument;
  int16_t State::*number;  // where a kNumber argument goes
  Verify verify;
  void (*run)(State& state, const std::string& text);
};

constexpr MaintenanceCommand kCommands[] = {
    {'R', 3, Argument::kNone, nullptr, Verify::kOff, [](State& state, const std::string&) { KillReceivedMsgs(state); }},
    {'D', 4, Argument::kNumber, &State::ageLimitDays, Verify::kOff,
     [](State& state, const std::string&) { DateDelete(state, state.ageLimitDays); }},
    {'T', 4, Argument::kNumber, &State::msgsToKeep, Verify::kOff,
     [](State& state, const std::string&) { TruncateBoard(state, state.msgsToKeep); }},
    {'A', 3, Argument::kNone, nullptr, Verify::kUnchanged, [](State& state, const std::string&) { AddressAll(state); }},
    {'U', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& name) { KillUserMsgs(state, name, KillTo); }},
    {'F', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& name) { KillUserMsgs(state, name, KillFrom); }},
    {'B', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& name) { KillUserMsgs(state, name, KillBoth); }},
    {'S', 4, Argument::kIdentity, nullptr, Verify::kUnchanged,
     [](State& state, const std::string& identity) { SwitchNames(state, identity); }},
    {'K', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& subject) { KillSubjectMsgs(state, subject); }},
};

std::string JoinedText(const State& state) {
  std::string text = state.commandWords[4];
  for (int16_t i = 5; i <= state.wordCount; ++i) text += " " + state.commandWords[i];
  return text;
}

// Builds the row's argument from the line; false when the line does not fit the row.
bool BuildArgument(State& state, const MaintenanceCommand& command, std::string& text) {
  if (state.wordCount < command.wordsNeeded) return false;
  switch (command.argument) {
    case Argument::kNone:
      return true;
    case Argument::kNumber:
      return BeginsWithNumber(state.commandWords[4], Sign::kAllowed) &&
             ReadNumericWord(state.commandWords[4], state.*command.number);
    case Argument::kJoinedText:
      text = JoinedText(state);
      return true;
    case Argument::kIdentity:
      text = FoldCase(state.commandWords[4]);
      return text == "SYSOP" || text == "AKA";
  }
  return false;
}

}  // namespace

CommandResult RunMaintenanceCommand(State& state, char letter) {
  LocationMark mark(state, location::kProgramFlow);
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [letter](const MaintenanceCommand& row) { return row.letter == letter; });
  if (command == std::end(kCommands)) return CommandResult::kUnknownLetter;
  std::string text;
  if (!BuildArgument(state, *command, text)) return CommandResult::kBadLine;
  std::optional<VerifyOff> verifyOff;
  if (command->verify == Verify::kOff) verifyOff.emplace(state);
  command->run(state, text);
  return CommandResult::kRan;
}

}  // namespace tidemark
