// Lines about one board for the console, the log and standard error.
#include "msgbase/board_report.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/output.h"
#include "msgbase/board_files.h"

namespace tidemark {
namespace {

// A blank first ends whatever progress stands on the current line.
void ShowAndLog(State& state, std::string_view line) {
  ShowMsg(state, " ");
  ShowMsg(state, line);
  LogMsg(state, line);
}

Problem ProblemIn(State& state, std::string_view path, std::string_view text, const std::string& line) {
  Problem problem;
  problem.directory = path;
  problem.hostDirectory = state.host.process.HostPathOf(path);
  // The reason is the text after the label: ": cannot write ..." or " holds ... msgs".
  text.remove_prefix(std::min(text.find_first_not_of(": "), text.size()));
  problem.reason = text;
  problem.line = line;
  return problem;
}

}  // namespace

void ReportEvent(State& state, std::string_view line) {
  ShowAndLog(state, line);
  WarnOperator(state, line);
}

void ReportBoardNotice(State& state, int16_t board, std::string_view path, std::string_view text) {
  ReportEvent(state, BoardLabel(board, path) + std::string(text));
}

void ReportBoardEvent(State& state, int16_t board, std::string_view path, std::string_view text) {
  const std::string line = BoardLabel(board, path) + std::string(text);
  ShowAndLog(state, line);
  Problem problem = ProblemIn(state, path, text, line);
  problem.kind = Problem::Kind::kBoard;
  problem.board = board;
  RecordProblem(state, std::move(problem));
}

void ReportDirectoryEvent(State& state, std::string_view path, std::string_view text) {
  const std::string line = std::string(path) + ": " + std::string(text);
  ShowAndLog(state, line);
  RecordProblem(state, ProblemIn(state, path, text, line));
}

void ReportFileEvent(State& state, std::string_view path, std::string_view name, std::string_view text) {
  const std::string line = std::string(path) + std::string(name) + ": " + std::string(text);
  ShowAndLog(state, line);
  RecordProblem(state, ProblemIn(state, path, text, line));
}

}  // namespace tidemark
