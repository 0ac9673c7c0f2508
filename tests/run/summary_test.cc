#include "run/summary.h"

#include <gtest/gtest.h>

namespace tidemark {
namespace {

BoardOutcome Outcome(int16_t board, std::string path, int64_t msgsBefore, int64_t msgsAfter, uint64_t bytesBefore,
                     uint64_t bytesAfter, int repaired, int abandoned, BoardOutcome::Action action,
                     std::string why = "") {
  return BoardOutcome{board, std::move(path), msgsBefore, msgsAfter, bytesBefore, bytesAfter,
                      repaired,  abandoned,  action,     std::move(why)};
}

// A board acted on twice counts in the totals as before its first action and after its last.
TEST(SummaryTableTest, OneRowPerActionThenTheTotals) {
  using Action = BoardOutcome::Action;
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

TEST(SummaryTableTest, ARunThatActedOnNoBoard) {
  EXPECT_EQ(SummaryTable({}, {}),
            "Board  Msgs  Left  Bytes  Left  Saved  Lost  Path      Result\n"
            "Total     0     0      0     0      0     0  0 boards\n");
}

}  // namespace
}  // namespace tidemark
