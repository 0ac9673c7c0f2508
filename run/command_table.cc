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

// Switches verifyBeforePack off for one command and back on afterwards, so
// that the value seen on entry is always the value of the -V option.
class VerifyOff {
 public:
  explicit VerifyOff(State& state) : state_(state), option_(state.verifyBeforePack) { state_.verifyBeforePack = 0; }
  ~VerifyOff() { state_.verifyBeforePack = option_; }
  VerifyOff(const VerifyOff&) = delete;
  VerifyOff& operator=(const VerifyOff&) = delete;

 private:
  State& state_;
  int16_t option_;
};

enum class Argument {
  kNone,
  kNumber,      // word 4 as a number, into the row's state item
  kPassLimit,   // for board 0 only (the pack-all pass), word 4 as a number, into the row's state item
  kWord,        // word 4 as it stands
  kJoinedText,  // words 4 to the last, joined with single blanks
  kIdentity,    // word 4 in upper case: "SYSOP" or "AKA"
};

enum class Verify { kUnchanged, kOff };

struct MaintenanceCommand {
  char letter;
  int16_t wordsNeeded;
  Argument argument;
  int16_t State::*number;  // where a kNumber or kPassLimit argument goes
  Verify verify;
  void (*run)(State& state, const std::string& text);
};

PackRequest RequestForLine(const State& state) {
  PackRequest request;
  request.board = state.currentBoard;
  request.path = state.boardPath;
  request.verify = state.verifyBeforePack > 0;
  return request;
}

// Pack: one board, or the pack-all pass for board 0.
void Pack(State& state, const std::string&) {
  if (state.currentBoard != 0) {
    PackOneBoard(state, RequestForLine(state));
  } else {
    PackAllBoards(state, state.boardPath, state.highestBoard);
  }
}

// Contents: packs the board without the messages that hold a phrase of the file.
void PackWithoutPhrases(State& state, const std::string& phraseFile) {
  if (!LoadPhrases(state, phraseFile) || state.phraseCount == 0) return;
  PackRequest request = RequestForLine(state);
  request.phrases = std::span<const Phrase>(state.phraseList).subspan(1, static_cast<std::size_t>(state.phraseCount));
  PackOneBoard(state, request);
}

constexpr MaintenanceCommand kCommands[] = {
    {'P', 3, Argument::kPassLimit, &State::highestBoard, Verify::kUnchanged, Pack},
    {'C', 4, Argument::kWord, nullptr, Verify::kOff, PackWithoutPhrases},
    {'R', 3, Argument::kNone, nullptr, Verify::kOff, [](State& state, const std::string&) { KillReceivedMsgs(state); }},
    {'D', 4, Argument::kNumber, &State::ageLimitDays, Verify::kOff,
     [](State& state, const std::string&) { DateDelete(state, state.ageLimitDays); }},
    {'T', 4, Argument::kNumber, &State::msgsToKeep, Verify::kOff,
     [](State& state, const std::string&) { TruncateBoard(state, state.msgsToKeep); }},
    {'A', 3, Argument::kNone, nullptr, Verify::kUnchanged, [](State& state, const std::string&) { AddressAll(state); }},
    {'U', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& name) { KillUserMsgs(state, name, KillMode::kTo); }},
    {'F', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& name) { KillUserMsgs(state, name, KillMode::kFrom); }},
    {'B', 4, Argument::kJoinedText, nullptr, Verify::kOff,
     [](State& state, const std::string& name) { KillUserMsgs(state, name, KillMode::kBoth); }},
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

// Stores the word's number; false, storing nothing, when it lies outside the 16-bit range.
bool StoreNumber(const std::string& word, int16_t& item) {
  const std::optional<int16_t> number = ReadInt16(word);
  if (number) item = *number;
  return number.has_value();
}

// Builds the row's argument from the line; false when the line does not fit the row.
bool BuildArgument(State& state, const MaintenanceCommand& command, std::string& text) {
  if (state.wordCount < command.wordsNeeded) return false;
  const std::string& word = state.commandWords[4];
  switch (command.argument) {
    case Argument::kNone:
      return true;
    case Argument::kNumber:
      return BeginsWithNumber(word, Sign::kAllowed) && StoreNumber(word, state.*command.number);
    case Argument::kPassLimit:
      return state.currentBoard != 0 || StoreNumber(word, state.*command.number);
    case Argument::kWord:
      text = word;
      return true;
    case Argument::kJoinedText:
      text = JoinedText(state);
      return true;
    case Argument::kIdentity:
      text = FoldCase(word);
      return text == "SYSOP" || text == "AKA";
  }
  return false;
}

}  // namespace

CommandResult RunMaintenanceCommand(State& state, char letter) {
  LocationMark mark(state, location::kRunCommand);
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
