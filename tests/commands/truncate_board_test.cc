// Truncate: the tolerance, the messages marked and the trim.
#include "commands/truncate_board.h"

#include <gtest/gtest.h>

#include "tests/commands/command_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

// Each test writes a numbered board, runs the trim on it and compares the console text, the
// surviving subjects and texts or the backup of the header file. The tests go through
// TruncateBoard, except the last, which calls TrimBoardTo directly with a count of 0. The state
// and the hosts come from the CommandTest base.
class TruncateBoardTest : public CommandTest {
 protected:
  // n messages whose subjects are "m1", "m2", ...
  void PutNumbered(int n, std::initializer_list<int> deleted = {}) {
    std::vector<TestMessage> messages;
    for (int i = 1; i <= n; ++i) {
      messages.push_back(WithSubject("m" + std::to_string(i)));
      messages.back().text = "text " + std::to_string(i);
    }
    // Numbers in deleted are 1-based like the subjects, so each must lie in 1 to n. A flags value
    // of 1 is what the tests below treat as already deleted.
    for (int d : deleted) messages[d - 1].flags = 1;
    Put(messages);
  }
};

TEST_F(TruncateBoardTest, BoardWithinTolerancesIsLeftUnopened) {
  // 3 equals the count and 7 exceeds it: neither leaves anything to trim.
  for (int16_t keep : {3, 7}) {
    PutNumbered(3);
    host.ClearConsole();
    faults.ResetOperations();
    // The pass before set this to 1, which would let the check below succeed on its own.
    state.boardHandled[kBoard] = 0;
    TruncateBoard(state, kBoard, kDir, keep);
    EXPECT_EQ(host.Console(), "Board #12 [C:\\MSGS\\] within tolerances (3 msgs).\n");
    EXPECT_EQ(state.boardHandled[kBoard], 1);
    EXPECT_EQ(faults.CountOf(OpKind::kOpen), 0);
  }
}

TEST_F(TruncateBoardTest, MarksTheFirstRecordsAndPacks) {
  PutNumbered(4);
  TruncateBoard(state, kBoard, kDir, 3);
  EXPECT_EQ(host.Console(), "Trimming board #12 [C:\\MSGS\\] (4 msgs) to 3 msgs...Board #12 adjusted to 3 msgs.\n");
  // The backup is the header file as marked: record 1 alone flagged, every other byte kept.
  EXPECT_EQ(HeaderBackup(), WithFlags({1}, 1));
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"m2", "m3", "m4"}));
  EXPECT_EQ(Texts(), "text 2text 3text 4");
  EXPECT_EQ(state.boardHandled[kBoard], 0);
}

TEST_F(TruncateBoardTest, AdjustedLineShowsTheCountAskedFor) {
  // Records 1 and 2 are marked; 4, deleted before, goes too.
  PutNumbered(5, {4});
  state.deleteBackups = 1;
  TruncateBoard(state, kBoard, kDir, 3);
  EXPECT_EQ(host.Console(), "Trimming board #12 [C:\\MSGS\\] (5 msgs) to 3 msgs...Board #12 adjusted to 3 msgs.\n");
  // The console names the count asked for, not these two survivors: 5 - 3 marks two records, and
  // record 4 makes three dropped.
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"m3", "m5"}));
  EXPECT_FALSE(HasBackups());
}

TEST_F(TruncateBoardTest, AlreadyDeletedRecordsCountAmongTheMarked) {
  PutNumbered(3, {1});
  TruncateBoard(state, kBoard, kDir, 2);
  // 3 - 2 asks for one mark and record 1 has it already, so the marked file equals the one
  // written.
  EXPECT_EQ(HeaderBackup(), board.headers);
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"m2", "m3"}));
}

TEST_F(TruncateBoardTest, OddLengthBelowHalfARecordOverMarksNothing) {
  PutNumbered(3);
  // A header is 177 bytes long: 3 * 177 + 50 = 581, and 581 / 177 = 3.28 rounds to 3, so nothing
  // is marked and only the odd tail is cut off.
  PutHeaderBytes(board.headers + std::string(50, 'z'));
  TruncateBoard(state, kBoard, kDir, 3);
  EXPECT_EQ(host.Console(), "Trimming board #12 [C:\\MSGS\\] (3.282485875706215 msgs) to 3 msgs...");
  EXPECT_EQ(Headers(), board.headers);
  EXPECT_FALSE(HasBackups());
}

TEST_F(TruncateBoardTest, OddLengthAboveHalfARecordOverMarksOne) {
  PutNumbered(3);
  const std::string tail(100, 'z');
  // 631 / 177 = 3.56 rounds to 4 records, one more than asked for, so record 1 is marked.
  PutHeaderBytes(board.headers + tail);
  TruncateBoard(state, kBoard, kDir, 3);
  EXPECT_TRUE(host.Console().starts_with("Trimming board #12 [C:\\MSGS\\] (3.56497175141243 msgs) to 3 msgs..."));
  EXPECT_EQ(HeaderBackup(), WithFlags({1}, 1));
  EXPECT_TRUE(host.Console().ends_with("Board #12 adjusted to 3 msgs.\n"));
}

TEST_F(TruncateBoardTest, EmptiesTheBoardWhenAskedToKeepNone) {
  PutNumbered(2);
  TrimBoardTo(state, kBoard, kDir, 0, drop_reason::kBeyondCount);
  EXPECT_EQ(host.Console(), "Trimming board #12 [C:\\MSGS\\] (2 msgs) to 0 msgs...Board #12 adjusted to 0 msgs.\n");
  EXPECT_EQ(Headers(), "");
  EXPECT_EQ(Texts(), "");
}

}  // namespace
}  // namespace tidemark::testing
