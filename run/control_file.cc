#include "run/control_file.h"

#include <algorithm>
#include <string>

#include "run/command_line.h"
#include "run/command_table.h"
#include "run/missing_paths.h"
#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "dos/dos_names.h"
#include "commands/pack_all_boards.h"
#include "msgbase/pack_board.h"

namespace tidemark {
namespace {

// Pack: the pack-all pass for board 0, up to the board in word 4; one board
// otherwise. False when the line does not fit.
bool RunPack(State& state) {
  if (state.currentBoard != 0) {
    PackBoard(state);
    return true;
  }
  if (!ReadNumericWord(state.commandWords[4], state.highestBoard)) return false;
  PackAllBoards(state);
  return true;
}

// Contents: pack the board without the messages that hold a phrase of the
// file in word 4. False when the line does not fit.
bool RunContents(State& state) {
  if (state.wordCount < 4) return false;
  VerifyOff verifyOff(state);
  if (!LoadPhrases(state, state.commandWords[4])) return true;
  if (state.phraseCount > 0) PackBoard(state);
  // No later pack of the run filters by phrases.
  state.phraseCount = 0;
  return true;
}

// Runs one command line; false when it does not fit and no command ran.
bool RunCommandLine(State& state, const std::string& line) {
  if (SplitWords(state, line) < 3) return false;
  // A word that is no number (a typing slip, a byte-order mark) must not read
  // as 0, which packs every board; and the number must fit the board tables
  // and the three-digit file names.
  const std::string& boardWord = state.commandWords[1];
  int16_t board = 0;
  if (!BeginsWithNumber(boardWord, Sign::kNone) || !ReadNumericWord(boardWord, board) || board > kHighestBoardNumber) {
    return false;
  }
  state.currentBoard = board;
  state.boardPath = WithTrailingBackslash(state.commandWords[2]);
  WarnIfBoardPathMissing(state, state.boardPath);
  const char letter = FoldCase(state.commandWords[3].substr(0, 1))[0];
  if (letter == 'P') return RunPack(state);
  if (letter == 'C') return RunContents(state);
  return RunMaintenanceCommand(state, letter) == CommandResult::kRan;
}

}  // namespace

bool ReadNumericWord(std::string_view word, int16_t& value) {
  const double number = ReadWholeNumber(word);
  if (!FitsInt16(number)) return false;
  value = static_cast<int16_t>(number);
  return true;
}

bool RunControlFile(State& state) {
  LocationMark mark(state, location::kProgramFlow);
  if (state.controlFileName.empty()) return true;
  const int presence = TestPresence(state, state.controlFileName);
  if (presence != dos::kFileAlreadyExists) {
    ShowMsg(state, "Can't find Control File " + state.controlFileName + " (" + Decimal(presence) + ")");
    WarnIfDriveUnmapped(state, state.controlFileName);
    WarnOperator(state, "cannot find control file " + state.controlFileName + ": " + ErrorInWords(presence));
    return false;
  }
  TextReader reader(state);
  (void)reader.Open(state.controlFileName);  // unopened: 52 on first use
  for (int number = 1; !reader.AtEnd(); ++number) {
    const std::string line = reader.ReadLine();
    if (!line.starts_with(';') && !RunCommandLine(state, line)) ReportBadLine(state, line, number);
  }
  reader.Close();
  return true;
}

void ReportBadLine(State& state, std::string_view line, int number) {
  LocationMark mark(state, location::kProgramFlow);
  const std::string heading = "Error in " + state.controlFileName + " Line:";
  // Console lines end in a plain line feed; the log keeps DOS line ends.
  ShowMsg(state, heading + "\n" + std::string(line));
  LogMsg(state, heading + "\r\n" + std::string(line));
  WarnOperator(state, "error in " + state.controlFileName + " line " + Decimal(number) + ": " + std::string(line));
}

bool LoadPhrases(State& state, std::string_view fileName) {
  LocationMark mark(state, location::kProgramFlow);
  TextReader reader(state);
  if (reader.Open(fileName) != dos::kOk) return false;
  state.phraseCount = 0;
  while (state.phraseCount < kMaxPhrases && !reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    if (line.empty()) continue;
    Phrase& phrase = state.phraseList[++state.phraseCount];
    phrase.fill(' ');
    std::copy_n(line.begin(), std::min(line.size(), kPhraseWidth), phrase.begin());
  }
  reader.Close();
  return true;
}

}  // namespace tidemark
