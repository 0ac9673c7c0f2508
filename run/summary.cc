/*
 * Turns the outcomes and problems of a run into one text table. SummaryTable first collects all
 * rows as text: the heading, the outcomes in their order, then the problems that no skipped
 * outcome already covers, and last the totals. Only then can it measure the columns and pad the
 * cells, because any row may hold the widest one. The totals come from the outcomes alone, so a
 * problem's row adds nothing to them.
 */
#include "run/summary.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "dos/dos_names.h"

namespace tidemark {
namespace {

// Messages and bytes before and after, damaged messages saved and lost: right-aligned under
// their headings. The path and the result come last, so that a long one runs past the edge alone.
constexpr const char* kNumberHeadings[] = {"Msgs", "Left", "Bytes", "Left", "Saved", "Lost"};
// The order of the headings fixes the meaning of each index in the number arrays below, totals
// included; a new column must be added in all of them.
constexpr std::size_t kNumbers = std::size(kNumberHeadings);

std::string Result(const BoardOutcome& outcome) {
  switch (outcome.action) {
    case BoardOutcome::Action::kPacked: return "packed";
    case BoardOutcome::Action::kTrimmed: return "trimmed";
    case BoardOutcome::Action::kRestored: return "restored";
    case BoardOutcome::Action::kRemovedEmpty: return "removed as empty";
    case BoardOutcome::Action::kSkipped: return outcome.why.empty() ? "skipped" : "skipped: " + outcome.why;
    case BoardOutcome::Action::kUnchanged: return "unchanged";
  }
  return "";
}

// One line of the table, already in words. boardRight is false for the heading and the totals,
// whose first cell is a word and not a board number.
struct Row {
  std::string board;
  std::string numbers[kNumbers];
  std::string path;
  std::string result;
  bool boardRight = true;
};

Row RowOf(std::string board, const int64_t (&numbers)[kNumbers], std::string path, std::string result) {
  Row row{std::move(board), {}, std::move(path), std::move(result)};
  for (std::size_t i = 0; i < kNumbers; ++i) row.numbers[i] = std::to_string(numbers[i]);
  return row;
}

// A row for a board skipped or a line that did nothing, unless a skipped board's row already stands for it.
std::optional<Row> RowOfProblem(const Problem& problem, const std::vector<BoardOutcome>& outcomes) {
  // A problem of the run as a whole belongs to no board or line and gets no row.
  if (problem.kind == Problem::Kind::kRun) return std::nullopt;
  // Both the board number and the folded path must match, since the same number can occur under
  // two paths. A problem without a board equals no outcome here, so it keeps its row.
  const bool rowed = std::any_of(outcomes.begin(), outcomes.end(), [&](const BoardOutcome& outcome) {
    return outcome.action == BoardOutcome::Action::kSkipped && problem.board == outcome.board &&
           FoldCase(problem.directory) == FoldCase(outcome.path);
  });
  if (rowed) return std::nullopt;
  Row row;
  row.board = problem.board ? std::to_string(*problem.board) : "-";
  for (std::string& number : row.numbers) number = "-";
  // With a board, an empty directory means the current one; without a board there is no place to
  // name.
  row.path = problem.directory.empty() ? (problem.board ? ".\\" : "-") : problem.directory;
  if (!problem.hostDirectory.empty() && problem.hostDirectory != problem.directory) {
    row.path += " (" + problem.hostDirectory + ")";
  }
  if (problem.kind == Problem::Kind::kBoard) {
    // Keeps a reason that already begins with "skipped" from reading "skipped: skipped".
    row.result = problem.reason.starts_with("skipped") ? problem.reason : "skipped: " + problem.reason;
  } else {
    // Without a board number the row would not show what failed, so the problem's full line is
    // given instead of its short reason.
    row.result = "not run: " + (problem.board ? problem.reason : problem.line);
  }
  return row;
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  // The sizes are unsigned: without the test, a text wider than the column would wrap round to a
  // huge fill.
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

std::string SummaryTable(const std::vector<BoardOutcome>& outcomes, const std::vector<Problem>& problems) {
  std::vector<Row> rows;
  Row heading{"Board", {}, "Path", "Result", false};
  std::copy(std::begin(kNumberHeadings), std::end(kNumberHeadings), heading.numbers);
  rows.push_back(heading);
  // A board acted on more than once counts once: its messages and bytes before
  // its first action and after its last; damaged messages add up over all.
  std::map<std::pair<int16_t, std::string>, std::pair<const BoardOutcome*, const BoardOutcome*>> boards;
  int64_t totals[kNumbers] = {};
  for (const BoardOutcome& outcome : outcomes) {
    const int64_t numbers[kNumbers] = {outcome.msgsBefore, outcome.msgsAfter, static_cast<int64_t>(outcome.bytesBefore),
                                       static_cast<int64_t>(outcome.bytesAfter), outcome.repaired, outcome.abandoned};
    // try_emplace leaves an existing pair alone, so first stays at the board's earliest outcome
    // while second moves on to the latest. The pointers lead into outcomes, which must not change
    // while the map is in use.
    auto& actions = boards.try_emplace({outcome.board, FoldCase(outcome.path)}, &outcome, &outcome).first->second;
    actions.second = &outcome;
    totals[4] += outcome.repaired;
    totals[5] += outcome.abandoned;
    // The current directory has no name of its own in a board path.
    rows.push_back(RowOf(std::to_string(outcome.board), numbers, outcome.path.empty() ? ".\\" : outcome.path,
                         Result(outcome)));
  }
  for (const Problem& problem : problems) {
    if (std::optional<Row> row = RowOfProblem(problem, outcomes)) rows.push_back(std::move(*row));
  }
  for (const auto& [board, actions] : boards) {
    // A board packed from 100 messages to 80 and then trimmed from 80 to 60 has two rows above,
    // but adds 100 and 60 here and counts as one board.
    totals[0] += actions.first->msgsBefore;
    totals[1] += actions.second->msgsAfter;
    totals[2] += static_cast<int64_t>(actions.first->bytesBefore);
    totals[3] += static_cast<int64_t>(actions.second->bytesAfter);
  }
  const std::size_t count = boards.size();
  rows.push_back(RowOf("Total", totals, std::to_string(count) + (count == 1 ? " board" : " boards"), ""));
  rows.back().boardRight = false;

  // Measured with the heading and the totals included, so neither can overflow its column.
  std::size_t boardWidth = 0, pathWidth = 0, widths[kNumbers] = {};
  for (const Row& row : rows) {
    boardWidth = std::max(boardWidth, row.board.size());
    pathWidth = std::max(pathWidth, row.path.size());
    for (std::size_t i = 0; i < kNumbers; ++i) widths[i] = std::max(widths[i], row.numbers[i].size());
  }
  std::string table;
  for (const Row& row : rows) {
    std::string line = Padded(row.board, boardWidth, row.boardRight);
    for (std::size_t i = 0; i < kNumbers; ++i) line += "  " + Padded(row.numbers[i], widths[i], true);
    // The totals row has no result, so its path is left unpadded and the line ends without
    // trailing blanks.
    line += "  " + (row.result.empty() ? row.path : Padded(row.path, pathWidth, false) + "  " + row.result);
    table += line + "\n";
  }
  return table;
}

}  // namespace tidemark
