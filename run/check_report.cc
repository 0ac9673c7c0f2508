/*
 * Formats the results of a check as one text: a table of boards, a table of command lines when
 * there are any, then the number of findings and a line for each. CheckReport joins the parts in
 * that order and gets its rows from the two table builders. Nothing is computed or kept here
 * beyond the text; the callers pass in what was found.
 */
#include "run/check_report.h"

#include "dos/numbers.h"
#include "dos/visible_text.h"
#include "run/text_table.h"

namespace tidemark {
namespace {

std::string BoardTable(const std::vector<DirectoryHealth>& directories) {
  // One flag per column, false for Path, the one column of text. A new column needs its flag,
  // heading and cell at the same position.
  TextTable table({true, false, true, true, true, true, true, true, true, true, true, true});
  table.AddRow({"Board", "Path", "Msgs", "Deleted", "Received", "Header", "Text", "Reclaim", "Saved", "Dropped", "Stray",
                "Beyond"});
  for (const DirectoryHealth& directory : directories) {
    for (const BoardHealth& board : directory.boards) {
      table.AddRow({Decimal(board.board), directory.path, Decimal(board.messages), Decimal(board.deleted),
                    Decimal(board.received), Decimal(static_cast<int64_t>(board.headerBytes)),
                    Decimal(static_cast<int64_t>(board.textBytes)), Decimal(board.reclaimable),
                    Decimal(static_cast<int64_t>(board.damagedSaved.size())),
                    Decimal(static_cast<int64_t>(board.damagedDropped.size())),
                    Decimal(static_cast<int64_t>(board.strayTextBytes)), Decimal(board.pointersBeyond)});
    }
  }
  return table.Text();
}

std::string LineTable(const std::vector<LineCheck>& lines) {
  TextTable table({true, false, true, false, false, false});
  table.AddRow({"Line", "Command", "Board", "Path", "Host", "Argument"});
  for (const LineCheck& line : lines) {
    // A line that does not fit gets two cells only, and its other fields are not looked at.
    if (!line.fits) {
      table.AddRow({Decimal(line.number), "syntax error"});
      continue;
    }
    // An empty host or argument shows as a dash, so that the cell is not blank.
    table.AddRow({Decimal(line.number), line.command, Decimal(line.board), line.path,
                  line.hostDirectory.empty() ? "-" : VisibleText(line.hostDirectory),
                  line.argument.empty() ? "-" : VisibleText(line.argument)});
  }
  return table.Text();
}

}  // namespace

std::string FindingText(const Finding& finding) { return finding.where + ": " + finding.what; }

std::string CheckReport(const std::vector<DirectoryHealth>& directories, const std::vector<LineCheck>& lines,
                        const std::vector<Finding>& findings) {
  std::string report = BoardTable(directories);
  if (!lines.empty()) report += "\n" + LineTable(lines);
  // The count is printed even for no findings, so a report without any ends with "Findings: 0".
  report += "\nFindings: " + Decimal(static_cast<int64_t>(findings.size())) + "\n";
  for (const Finding& finding : findings) report += FindingText(finding) + "\n";
  return report;
}

}  // namespace tidemark
