// The control-file runner.
#include "run/control_file.h"

#include <optional>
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

namespace tidemark {
namespace {

// Runs one command line; false when it does not fit and no command ran.
bool RunCommandLine(State& state, const std::string& line) {
  const std::optional<char> letter = ReadBoardLine(state, line);
  if (!letter) return false;
  WarnIfBoardPathMissing(state, state.boardPath);
  return RunMaintenanceCommand(state, *letter) == CommandResult::kRan;
}

}  // namespace

std::optional<char> ReadBoardLine(State& state, const std::string& line) {
  if (SplitWords(state, line) < 3) return std::nullopt;
  // A word that is no number (a typing slip, a byte-order mark) must not read
  // as 0, which packs every board; and the number must fit the board tables
  // and the three-digit file names.
  const std::string& boardWord = state.commandWords[1];
  if (!BeginsWithNumber(boardWord, Sign::kNone)) return std::nullopt;
  const std::optional<int16_t> board = ReadInt16(boardWord);
  if (!board || *board > kHighestBoardNumber) return std::nullopt;
  state.currentBoard = *board;
  state.boardPath = WithTrailingBackslash(state.commandWords[2]);
  return FoldCase(state.commandWords[3].substr(0, 1))[0];
}

bool RunControlFile(State& state) {
  LocationMark mark(state, location::kRunControlFile);
  if (state.controlFileName.empty()) return true;
  const int presence = TestPresence(state, state.controlFileName);
  if (presence != dos::kFileAlreadyExists) {
    ShowMsg(state, "Can't find Control File " + state.controlFileName + " (" + Decimal(presence) + ")");
    WarnIfDriveUnmapped(state, state.controlFileName);
    WarnOperator(state, "cannot find control file " + state.controlFileName + ": " + ErrorInWords(presence));
    return false;
  }
  TextReader reader(state);
  reader.OpenOrEndRun(state.controlFileName);
  for (int number = 1; !reader.AtEnd(); ++number) {
    const std::string line = reader.ReadLine();
    if (!line.starts_with(';') && !RunCommandLine(state, line)) ReportBadLine(state, line, number);
  }
  reader.Close();
  return true;
}

void ReportBadLine(State& state, std::string_view line, int number) {
  LocationMark mark(state, location::kReportBadLine);
  const std::string heading = "Error in " + state.controlFileName + " Line:";
  // Console lines end in a plain line feed; the log keeps DOS line ends.
  ShowMsg(state, heading + "\n" + std::string(line));
  LogMsg(state, heading + "\r\n" + std::string(line));
  WarnOperator(state, "error in " + state.controlFileName + " line " + Decimal(number) + ": " + std::string(line));
}

}  // namespace tidemark
