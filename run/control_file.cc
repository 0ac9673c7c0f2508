// The control-file runner.
#include "run/control_file.h"

#include <optional>
#include <string>
#include <utility>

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

// Runs one command line; nothing when it ran, else why it does not fit and no command ran.
std::optional<std::string> RunCommandLine(State& state, const std::string& line) {
  const BoardLine read = ReadBoardLine(state, line);
  if (read.whyNot) return read.whyNot;
  WarnIfBoardPathMissing(state, read.board, read.path);
  return RunMaintenanceCommand(state, read.board, read.path, CommandLetter(state));
}

}  // namespace

BoardLine ReadBoardLine(State& state, const std::string& line) {
  auto namesNoBoard = [](std::string why) { return BoardLine{std::move(why), 0, ""}; };
  const int16_t words = SplitWords(state, line);
  if (words == 0) return namesNoBoard("the line is empty");
  if (words < 3) return namesNoBoard("a line needs a board number, a path and a command");
  // A word that is no number (a typing slip, a byte-order mark, ".5") must not
  // read as 0, which packs every board; and the number must fit the board
  // tables and the three-digit file names.
  const std::string& boardWord = state.commandWords[1];
  if (!IsNumberWord(boardWord, Sign::kNone) || boardWord[0] == '.') {
    return namesNoBoard("the board word '" + boardWord + "' is not a board number");
  }
  const std::optional<int16_t> board = ReadInt16(boardWord);
  if (!board || *board > kHighestBoardNumber) return namesNoBoard("board " + boardWord + " is outside 0 to 639");
  return BoardLine{std::nullopt, *board, WithTrailingSeparator(state.commandWords[2])};
}

char CommandLetter(const State& state) { return FoldCase(state.commandWords[3].substr(0, 1))[0]; }

bool RunControlFile(State& state) {
  LocationMark mark(state, location::kRunControlFile);
  if (state.controlFileName.empty()) return true;
  const int presence = TestPresence(state, state.controlFileName);
  if (presence != dos::kFileAlreadyExists) {
    ShowMsg(state, "Can't find Control File " + state.controlFileName + " (" + Decimal(presence) + ")");
    WarnIfDriveUnmapped(state, 0, state.controlFileName);
    WarnOperator(state, "cannot find control file " + WithHostPath(state, state.controlFileName) + ": " +
                            ErrorInWords(presence));
    return false;
  }
  TextReader reader(state);
  reader.OpenOrEndRun(state.controlFileName);
  for (int number = 1; !reader.AtEnd(); ++number) {
    const std::string line = reader.ReadLine();
    if (line.starts_with(';')) continue;
    if (const std::optional<std::string> why = RunCommandLine(state, line)) ReportBadLine(state, line, number, *why);
  }
  reader.Close();
  return true;
}

void ReportBadLine(State& state, std::string_view line, int number, std::string_view why) {
  LocationMark mark(state, location::kReportBadLine);
  const std::string heading = "Error in " + state.controlFileName + " Line:";
  // Console lines end in a plain line feed; the log keeps DOS line ends.
  ShowMsg(state, heading + "\n" + std::string(line));
  LogMsg(state, heading + "\r\n" + std::string(line));
  Problem problem;
  problem.kind = Problem::Kind::kLine;
  problem.reason = why;
  problem.line = "error in " + state.controlFileName + " line " + Decimal(number) + ": " + problem.reason;
  if (line.find_first_not_of(" \t") != std::string_view::npos) problem.line += ": " + std::string(line);
  RecordProblem(state, std::move(problem));
}

}  // namespace tidemark
