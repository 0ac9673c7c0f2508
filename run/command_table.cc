// The command table: one row per control-file command letter.
#include "run/command_table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "run/phrase_file.h"
#include "core/error_trap.h"
#include "commands/board_access.h"
#include "commands/board_commands.h"
#include "commands/deletion_commands.h"
#include "commands/pack_all_boards.h"
#include "commands/truncate_board.h"
#include "dos/dos_names.h"
#include "dos/numbers.h"
#include "msgbase/pack_board.h"

namespace tidemark {
namespace {

enum class Argument {
  kNone,
  kNumber,      // word 4 as a number
  kPassLimit,   // for board 0 only (the pack-all pass), word 4 as a number: the highest board
  kWord,        // word 4 as it stands
  kJoinedText,  // words 4 to the last, joined with single blanks
  kIdentity,    // word 4 in upper case: "SYSOP" or "AKA"
};

// What the line gives the command, by the row's kind of argument.
struct LineArgument {
  std::string text;
  int16_t number = 0;
};

struct MaintenanceCommand {
  char letter;
  const char* name;  // for the reason a line does not fit
  int16_t wordsNeeded;
  Argument argument;
  void (*run)(State& state, const LineArgument& argument);
};

PackRequest RequestForLine(const State& state) {
  PackRequest request;
  request.board = state.currentBoard;
  request.path = state.boardPath;
  request.verify = state.verifyBeforePack > 0;
  return request;
}

// Pack: one board, or the pack-all pass for board 0.
void Pack(State& state, const LineArgument& highestBoard) {
  if (state.currentBoard != 0) {
    PackOneBoard(state, RequestForLine(state));
  } else {
    PackAllBoards(state, state.boardPath, highestBoard.number);
  }
}

// Contents: packs the board without the messages that hold a phrase of the file.
// The -V option does not apply: the phrases decide.
void PackWithoutPhrases(State& state, const LineArgument& phraseFile) {
  const std::optional<std::vector<Phrase>> phrases = LoadPhrases(state, phraseFile.text);
  if (!phrases || phrases->empty()) return;
  PackRequest request = RequestForLine(state);
  request.verify = false;
  request.phrases = *phrases;
  PackOneBoard(state, request);
}

constexpr MaintenanceCommand kCommands[] = {
    {'P', "Pack", 3, Argument::kPassLimit, Pack},
    {'C', "Contents", 4, Argument::kWord, PackWithoutPhrases},
    {'R', "Received", 3, Argument::kNone, [](State& state, const LineArgument&) { KillReceivedMsgs(state); }},
    {'D', "Date_Delete", 4, Argument::kNumber,
     [](State& state, const LineArgument& days) { DateDelete(state, days.number); }},
    {'T', "Truncate", 4, Argument::kNumber,
     [](State& state, const LineArgument& msgsToKeep) { TruncateBoard(state, msgsToKeep.number); }},
    {'A', "All", 3, Argument::kNone, [](State& state, const LineArgument&) { AddressAll(state); }},
    {'U', "UserKill", 4, Argument::kJoinedText,
     [](State& state, const LineArgument& name) { KillUserMsgs(state, name.text, KillMode::kTo); }},
    {'F', "From", 4, Argument::kJoinedText,
     [](State& state, const LineArgument& name) { KillUserMsgs(state, name.text, KillMode::kFrom); }},
    {'B', "Both", 4, Argument::kJoinedText,
     [](State& state, const LineArgument& name) { KillUserMsgs(state, name.text, KillMode::kBoth); }},
    {'S', "Switch", 4, Argument::kIdentity,
     [](State& state, const LineArgument& identity) { SwitchNames(state, identity.text); }},
    {'K', "Kill", 4, Argument::kJoinedText,
     [](State& state, const LineArgument& subject) { KillSubjectMsgs(state, subject.text); }},
};

std::string JoinedText(const State& state) {
  std::string text = state.commandWords[4];
  for (int16_t i = 5; i <= state.wordCount; ++i) text += " " + state.commandWords[i];
  return text;
}

// The word's number, or why it is none: not a number as a whole, or outside the 16-bit range.
std::optional<std::string> TakeNumber(const std::string& word, int16_t& item) {
  if (!IsNumberWord(word, Sign::kAllowed)) return "'" + word + "' is not a number";
  const std::optional<int16_t> number = ReadInt16(word);
  if (!number) return "'" + word + "' is outside -32768 to 32767";
  item = *number;
  return std::nullopt;
}

// Builds the row's argument from the line; nothing when the line fits the
// row, else why it does not.
std::optional<std::string> BuildArgument(const State& state, const MaintenanceCommand& command,
                                         LineArgument& argument) {
  if (state.wordCount < command.wordsNeeded) {
    // Only the first letter counts: say which command the word was read as.
    const std::string& typed = state.commandWords[3];
    std::string name = typed;
    if (FoldCase(typed) != FoldCase(command.name)) name = "'" + typed + "' reads as " + command.name + ", which";
    return name + " needs a word after it";
  }
  const std::string& word = state.commandWords[4];
  switch (command.argument) {
    case Argument::kNone:
      return std::nullopt;
    case Argument::kNumber:
      return TakeNumber(word, argument.number);
    case Argument::kPassLimit:
      if (state.currentBoard != 0 || word.empty()) return std::nullopt;
      return TakeNumber(word, argument.number);
    case Argument::kWord:
      argument.text = word;
      return std::nullopt;
    case Argument::kJoinedText:
      argument.text = JoinedText(state);
      return std::nullopt;
    case Argument::kIdentity:
      argument.text = FoldCase(word);
      if (argument.text == "SYSOP" || argument.text == "AKA") return std::nullopt;
      return "'" + word + "' is neither SYSOP nor AKA";
  }
  return "no such kind of argument";
}

const MaintenanceCommand* RowOf(char letter) {
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [letter](const MaintenanceCommand& row) { return row.letter == letter; });
  return command == std::end(kCommands) ? nullptr : command;
}

}  // namespace

std::vector<CommandSyntax> CommandSyntaxes() {
  std::vector<CommandSyntax> rows;
  for (const MaintenanceCommand& command : kCommands) rows.push_back({command.letter, command.wordsNeeded > 3});
  return rows;
}

CommandReading ReadMaintenanceCommand(const State& state, char letter) {
  CommandReading reading;
  const MaintenanceCommand* command = RowOf(letter);
  if (!command) {
    reading.whyNot = "unknown command '" + state.commandWords[3] + "'";
    return reading;
  }
  reading.name = command->name;
  LineArgument argument;
  reading.whyNot = BuildArgument(state, *command, argument);
  const bool pass = command->argument == Argument::kPassLimit && state.currentBoard == 0;
  const bool numeric = command->argument == Argument::kNumber || pass;
  reading.argument = numeric ? std::to_string(argument.number) : argument.text;
  return reading;
}

std::optional<std::string> RunMaintenanceCommand(State& state, char letter) {
  LocationMark mark(state, location::kRunCommand);
  const MaintenanceCommand* command = RowOf(letter);
  if (!command) return "unknown command '" + state.commandWords[3] + "'";
  LineArgument argument;
  if (std::optional<std::string> why = BuildArgument(state, *command, argument)) return why;
  command->run(state, argument);
  return std::nullopt;
}

}  // namespace tidemark
