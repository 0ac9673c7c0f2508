/*
 * Checks the summary table first as a plain function and then through the real program. The table
 * tests build board outcomes and problems by hand, pass them to SummaryTable and compare the
 * complete text, so column widths and the order of rows count as much as the figures. Outcomes
 * give rows with figures and feed the totals; problems can only add rows of dashes. The last test
 * runs the program with --summary on a small message base and checks that its standard output,
 * standard error and exit status agree about a board that was left alone.
 */
#include "run/summary.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/msg_header.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark {
namespace {

// The arguments follow the field order of BoardOutcome, which is filled by position, so a change
// of that order has to be made here too. An empty why means that the result has no reason to show.
BoardOutcome Outcome(int16_t board, std::string path, int64_t msgsBefore, int64_t msgsAfter, uint64_t bytesBefore,
                     uint64_t bytesAfter, int repaired, int abandoned, BoardOutcome::Action action,
                     std::string why = "") {
  return BoardOutcome{board, std::move(path), msgsBefore, msgsAfter, bytesBefore, bytesAfter,
                      repaired,  abandoned,  action,     std::move(why)};
}

// A board acted on twice counts in the totals as before its first action and after its last.
TEST(SummaryTableTest, OneRowPerActionThenTheTotals) {
  using Action = BoardOutcome::Action;
  // Board 12 appears twice: it gives 120 messages before, from its first row, and 95 after, from
  // its last. The totals are thus 120+0+40+5+6 = 171 and 95+0+10+5+6 = 116, over five boards in
  // six rows.
  const std::vector<BoardOutcome> outcomes = {
      Outcome(12, "C:\\MSGS\\", 120, 95, 123456, 98765, 1, 2, Action::kPacked),
      Outcome(3, "", 0, 0, 0, 0, 0, 0, Action::kRemovedEmpty),
      Outcome(7, "c:\\msgs\\", 40, 10, 9000, 2000, 0, 0, Action::kTrimmed),
      Outcome(12, "C:\\MSGS\\", 95, 95, 98765, 98765, 0, 0, Action::kSkipped, "locked by another run"),
      Outcome(8, "C:\\MSGS\\", 5, 5, 700, 700, 0, 0, Action::kSkipped),
      Outcome(9, "C:\\MSGS\\", 6, 6, 800, 800, 0, 0, Action::kUnchanged),
  };
  EXPECT_EQ(SummaryTable(outcomes, {}),
            "Board  Msgs  Left   Bytes    Left  Saved  Lost  Path      Result\n"
            "   12   120    95  123456   98765      1     2  C:\\MSGS\\  packed\n"
            "    3     0     0       0       0      0     0  .\\        removed as empty\n"
            "    7    40    10    9000    2000      0     0  c:\\msgs\\  trimmed\n"
            "   12    95    95   98765   98765      0     0  C:\\MSGS\\  skipped: locked by another run\n"
            "    8     5     5     700     700      0     0  C:\\MSGS\\  skipped\n"
            "    9     6     6     800     800      0     0  C:\\MSGS\\  unchanged\n"
            "Total   171   116  133956  102265      1     2  5 boards\n");
}

// The directory is the board's DOS-style path and host the same place on the host system. When
// line is given, the row shows that text in place of the bare reason.
Problem ProblemOf(Problem::Kind kind, std::optional<int16_t> board, std::string directory, std::string host,
                  std::string reason, std::string line = "") {
  return Problem{kind, board, std::move(directory), std::move(host), std::move(reason), std::move(line)};
}

// A board skipped or a line that did nothing has a row with its reason, unless
// the board's own skipped row already stands for it; the run's other problems
// (an option ignored, a message dropped, which the Lost column counts) have none.
TEST(SummaryTableTest, ProblemsWithoutARowOfTheirOwnGetOne) {
  using Kind = Problem::Kind;
  const std::vector<BoardOutcome> outcomes = {
      Outcome(12, "C:\\MSGS\\", 95, 95, 98765, 98765, 0, 0, BoardOutcome::Action::kSkipped, "left as it is"),
  };
  // The first problem is covered by board 12's skipped row although its directory is in another
  // letter case. Board 4 shares that directory but has no row, so it gets one.
  const std::vector<Problem> problems = {
      ProblemOf(Kind::kBoard, 12, "c:\\msgs\\", "/srv/bbs/msgs/", "left as it is"),
      ProblemOf(Kind::kBoard, 4, "C:\\MSGS\\", "/srv/bbs/MSGS/", "cannot write C:\\MSGS\\: access refused (75)"),
      ProblemOf(Kind::kLine, 2, "C:\\NOPE\\", "/srv/bbs/NOPE/", "cannot find the board directory"),
      ProblemOf(Kind::kLine, std::nullopt, "", "", "the line is empty", "error in NIGHT.CTL line 3: the line is empty"),
      ProblemOf(Kind::kRun, 12, "C:\\MSGS\\", "", "damaged beyond recall"),
      ProblemOf(Kind::kRun, std::nullopt, "", "", "unknown option"),
  };
  // Rows made from problems have dashes for figures and stay out of the totals, which still count
  // one board. The host path follows in brackets where there is one.
  EXPECT_EQ(SummaryTable(outcomes, problems),
            "Board  Msgs  Left  Bytes   Left  Saved  Lost  Path                       Result\n"
            "   12    95    95  98765  98765      0     0  C:\\MSGS\\                   skipped: left as it is\n"
            "    4     -     -      -      -      -     -  C:\\MSGS\\ (/srv/bbs/MSGS/)  skipped: cannot write C:\\MSGS\\: "
            "access refused (75)\n"
            "    2     -     -      -      -      -     -  C:\\NOPE\\ (/srv/bbs/NOPE/)  not run: cannot find the board "
            "directory\n"
            "    -     -     -      -      -      -     -  -                          not run: error in NIGHT.CTL line 3: "
            "the line is empty\n"
            "Total    95    95  98765  98765      0     0  1 board\n");
}

TEST(SummaryTableTest, ARunThatActedOnNoBoard) {
  // With no rows, the headings and the total line alone set the widths; "0 boards" is what makes
  // the path column eight wide.
  EXPECT_EQ(SummaryTable({}, {}),
            "Board  Msgs  Left  Bytes  Left  Saved  Lost  Path      Result\n"
            "Total     0     0      0     0      0     0  0 boards\n");
}

// As cron runs it: a pass over a host path typed in lower case, and a
// Received line on a board left as it is, whose row gives the reason.
TEST(SummaryBinaryTest, ALineThatDidNothingHasItsRowAndAHostPathStaysAsTyped) {
  using testing::TempDir;
  TempDir dir;
  dir.Write("LUMAPARM.LUM", testing::ParamFile("*"));
  testing::TestMessage received;
  received.flags = FlagReceived;
  const testing::BoardImage board = testing::BuildBoard({received, testing::TestMessage{}});
  dir.Write("msgs/MDATA.001", board.headers);
  dir.Write("msgs/MBASE.001", board.texts);
  dir.Write("msgs/LUMAUSER.LOG", testing::UserRecord(559, {{1, 2}}));
  // The read-only user log is what stops the Received line. The pack of the same board goes
  // through all the same, so one board ends up with a packed row and a skipped one.
  chmod((dir / "msgs/LUMAUSER.LOG").c_str(), 0444);
  dir.Write("night.ctl", "1 msgs Received\r\n");

  // The absolute path after -P must keep its lower case, whereas a bare name such as msgs is
  // folded to upper case.
  const testing::RunResult result =
      testing::RunTidemark(dir.path(), {"-Q", "-A", "-P" + dir.path() + "/msgs", "-Fnight.ctl", "--summary"});

  EXPECT_EQ(result.exitStatus, 3);
  // A board's bytes are its header and text files together. Nothing is deleted, so the figure is
  // the same before and after. The fixed blanks in the expected table fit a sum of three digits.
  const std::string bytes = std::to_string(board.headers.size() + board.texts.size());
  const std::string left = "cannot write msgs\\LUMAUser.Log: access refused (75); left as it is";
  EXPECT_EQ(result.err, "tidemark: Board #1 [msgs\\]: " + left + "\n");
  const std::string pass = dir.path() + "/msgs/";
  const std::string line = "msgs\\ (" + dir.path() + "/msgs/)";
  // The skipped row's path is the longer one and sets the column width. It is the directory name
  // plus 14 characters against plus 6 for the pass, so the pad comes to 8 blanks.
  const std::string pad(line.size() - pass.size(), ' ');
  EXPECT_EQ(result.out,
            "Board  Msgs  Left  Bytes  Left  Saved  Lost  Path" + std::string(line.size() - 4, ' ') + "  Result\n"
            "    1     2     2    " + bytes + "   " + bytes + "      0     0  " + pass + pad + "  packed\n"
            "    1     -     -      -     -      -     -  " + line + "  skipped: " + left + "\n"
            "Total     2     2    " + bytes + "   " + bytes + "      0     0  1 board\n");
}

}  // namespace
}  // namespace tidemark
