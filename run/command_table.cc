// The command table: one row per control-file command letter.
#include "run/command_table.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "run/phrase_file.h"
#include "core/error_trap.h"
#include "commands/board_access.h"
#include "commands/address_all.h"
#include "commands/date_delete.h"
#include "commands/kill_received_msgs.h"
#include "commands/kill_subject_msgs.h"
#include "commands/kill_user_msgs.h"
#include "commands/switch_names.h"
#include "commands/pack_all_boards.h"
#include "commands/truncate_board.h"
#include "dos/dos_names.h"
#include "dos/numbers.h"
#include "msgbase/pack_request.h"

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

// What the line gives the command: its board and directory, and the row's kind of argument.
struct LineValues {
  int16_t board = 0;
  std::string path;
  std::string text;
  int16_t number = 0;
};

struct MaintenanceCommand {
  char letter;
  const char* name;  // for the reason a line does not fit
  int16_t wordsNeeded;
  Argument argument;
  void (*run)(State& state, const LineValues& line);
};

PackRequest RequestForLine(const State& state, const LineValues& line) {
  PackRequest request;
  request.board = line.board;
  request.path = line.path;
  request.verify = state.verifyBeforePack > 0;
  return request;
}

// Pack: one board, or the pack-all pass for board 0, up to the highest board the line gives.
void Pack(State& state, const LineValues& line) {
  if (line.board != 0) {
    PackOneBoard(state, RequestForLine(state, line));
  } else {
    PackAllBoards(state, line.path, line.number);
  }
}

// Contents: packs the board without the messages that hold a phrase of the file.
// The -V option does not apply: the phrases decide.
void PackWithoutPhrases(State& state, const LineValues& line) {
  const std::optional<std::vector<Phrase>> phrases = LoadPhrases(state, line.board, line.path, line.text);
  if (!phrases || phrases->empty()) return;
  PackRequest request = RequestForLine(state, line);
  request.verify = false;
  request.phrases = *phrases;
  PackOneBoard(state, request);
}

// UserKill, From and Both: the user's name is the line's text.
template <KillMode mode>
void KillUser(State& state, const LineValues& line) {
  KillUserMsgs(state, line.board, line.path, line.text, mode);
}

constexpr MaintenanceCommand kCommands[] = {
    {'P', "Pack", 3, Argument::kPassLimit, Pack},
    {'C', "Contents", 4, Argument::kWord, PackWithoutPhrases},
    {'R', "Received", 3, Argument::kNone,
     [](State& state, const LineValues& line) { KillReceivedMsgs(state, line.board, line.path); }},
    {'D', "Date_Delete", 4, Argument::kNumber,
     [](State& state, const LineValues& line) { DateDelete(state, line.board, line.path, line.number); }},
    {'T', "Truncate", 4, Argument::kNumber,
     [](State& state, const LineValues& line) { TruncateBoard(state, line.board, line.path, line.number); }},
    {'A', "All", 3, Argument::kNone,
     [](State& state, const LineValues& line) { AddressAll(state, line.board, line.path); }},
    {'U', "UserKill", 4, Argument::kJoinedText, KillUser<KillMode::kTo>},
    {'F', "From", 4, Argument::kJoinedText, KillUser<KillMode::kFrom>},
    {'B', "Both", 4, Argument::kJoinedText, KillUser<KillMode::kBoth>},
    {'S', "Switch", 4, Argument::kIdentity,
     [](State& state, const LineValues& line) { SwitchNames(state, line.board, line.path, line.text); }},
    {'K', "Kill", 4, Argument::kJoinedText,
     [](State& state, const LineValues& line) { KillSubjectMsgs(state, line.board, line.path, line.text); }},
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

// Adds the row's argument from the line's words; nothing when the line fits
// the row, else why it does not.
std::optional<std::string> BuildArgument(const State& state, const MaintenanceCommand& command,
                                         LineValues& argument) {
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
      if (argument.board != 0 || word.empty()) return std::nullopt;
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

CommandReading ReadMaintenanceCommand(const State& state, int16_t board, char letter) {
  CommandReading reading;
  const MaintenanceCommand* command = RowOf(letter);
  if (!command) {
    reading.whyNot = "unknown command '" + state.commandWords[3] + "'";
    return reading;
  }
  reading.name = command->name;
  LineValues line;
  line.board = board;
  reading.whyNot = BuildArgument(state, *command, line);
  const bool pass = command->argument == Argument::kPassLimit && board == 0;
  const bool numeric = command->argument == Argument::kNumber || pass;
  reading.argument = numeric ? std::to_string(line.number) : line.text;
  return reading;
}

std::optional<std::string> RunMaintenanceCommand(State& state, int16_t board, std::string_view path, char letter) {
  LocationMark mark(state, location::kRunCommand);
  const MaintenanceCommand* command = RowOf(letter);
  if (!command) return "unknown command '" + state.commandWords[3] + "'";
  LineValues line;
  line.board = board;
  line.path = path;
  if (std::optional<std::string> why = BuildArgument(state, *command, line)) return why;
  command->run(state, line);
  return std::nullopt;
}

}  // namespace tidemark
