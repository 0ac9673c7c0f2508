#include "run/control_file.h"

#include <algorithm>
#include <string>

#include "run/command_line.h"
#include "run/command_table.h"
#include "core/error_trap.h"
#include "core/file_services.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "dos/dos_names.h"
#include "commands/pack_all_boards.h"
#include "msgbase/pack_board.h"

namespace tidemark {
namespace {

// Pack: the pack-all pass for board 0, up to the board in word 4; one board otherwise.
void RunPack(State& state, std::string_view line) {
  if (state.currentBoard != 0) {
    PackBoard(state);
    return;
  }
  if (!ReadNumericWord(state.commandWords[4], state.highestBoard)) {
    ReportBadLine(state, line);
    return;
  }
  PackAllBoards(state);
}

// Contents: pack the board without the messages that hold a phrase of the file in word 4.
void RunContents(State& state, std::string_view line) {
  if (state.wordCount < 4) {
    ReportBadLine(state, line);
    return;
  }
  VerifyOff verifyOff(state);
  if (!LoadPhrases(state, state.commandWords[4])) return;
  if (state.phraseCount > 0) PackBoard(state);
  // No later pack of the run filters by phrases.
  state.phraseCount = 0;
}

void RunControlLine(State& state, const std::string& line) {
  if (line.starts_with(';')) return;
  if (SplitWords(state, line) < 3) {
    ReportBadLine(state, line);
    return;
  }
  // A board number must fit the board tables and the three-digit file names.
  int16_t board = 0;
  if (!ReadNumericWord(state.commandWords[1], board) || board < 0 || board > kHighestBoardNumber) {
    ReportBadLine(state, line);
    return;
  }
  state.currentBoard = board;
  state.boardPath = WithTrailingBackslash(state.commandWords[2]);
  const char letter = FoldCase(state.commandWords[3].substr(0, 1))[0];
  if (letter == 'P') {
    RunPack(state, line);
  } else if (letter == 'C') {
    RunContents(state, line);
  } else if (!RunMaintenanceCommand(state, letter, line)) {
    ReportBadLine(state, line);
  }
}

}  // namespace

bool ReadNumericWord(std::string_view word, int16_t& value) {
  const double number = ReadWholeNumber(word);
  if (!FitsInt16(number)) return false;
  value = static_cast<int16_t>(number);
  return true;
}

void RunControlFile(State& state) {
  LocationMark mark(state, location::kProgramFlow);
  if (state.controlFileName.empty()) return;
  state.lastErrorCode = 0;
  TestPresence(state, state.controlFileName);
  if (state.lastErrorCode != dos::kFileAlreadyExists) {
    ShowMsg(state, "Can't find Control File " + state.controlFileName + " (" + Decimal(state.lastErrorCode) + ")");
    return;
  }
  TextReader reader(state);
  reader.Open(state.controlFileName);
  while (!reader.AtEnd()) RunControlLine(state, reader.ReadLine());
  reader.Close();
}

void ReportBadLine(State& state, std::string_view line) {
  LocationMark mark(state, location::kProgramFlow);
  const std::string heading = "Error in " + state.controlFileName + " Line:";
  // Console lines end in a plain line feed; the log keeps DOS line ends.
  ShowMsg(state, heading + "\n" + std::string(line));
  LogMsg(state, heading + "\r\n" + std::string(line));
}

bool LoadPhrases(State& state, std::string_view fileName) {
  LocationMark mark(state, location::kProgramFlow);
  TextReader reader(state);
  state.lastErrorCode = 0;
  if (!reader.Open(fileName)) return false;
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
