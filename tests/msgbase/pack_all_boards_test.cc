/*
 * Runs the pass over all boards of a directory against a fake host and checks the console text,
 * the files left behind and the shared state. Each test puts board files on the host, sets limits
 * or marks in the state, calls PackAllBoards and then compares. The pass finds boards through
 * their header files, so a file's extension decides which number is shown. The seen and handled
 * tables belong to one pass and must be zero for boards 1 to 639 when it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/pack_all_boards.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

constexpr char kNone[] = " \nNo Message Bases on C:\\MSGS\\\n";

// The running number as the pass shows it and then erases it.
std::string Counter(const std::string& number) {
  // One step back per digit, blanks over the digits, then back again, so the next number starts in
  // the same column. "12" takes two of each.
  const std::string back(number.size(), '\x1d');
  return number + back + std::string(number.size(), ' ') + back;
}

class PackAllBoardsTest : public BoardTest {
 protected:
  BoardImage PutSampleBoard(int board) {
    BoardImage image = BuildBoard(SampleMessages(2));
    PutBoard(host, kDir, board, image);
    return image;
  }
  // Counts the searches for header files recorded since the last reset of the operations.
  int DirectoryWalks() const {
    int walks = 0;
    for (const Operation& operation : faults.Operations()) {
      walks += operation == Operation{OpKind::kFindFiles, "C:\\MSGS\\MDATA.*"};
    }
    return walks;
  }
  // Entry 0 is left out because the pass does not clear it: a mark set there before the pass is
  // still there afterwards. A failing ASSERT leaves this helper only, not the calling test.
  void ExpectTablesCleared() const {
    for (int b = 1; b <= 639; ++b) {
      ASSERT_EQ(state.boardHandled[b], 0) << b;
      ASSERT_EQ(state.boardsSeen[b], 0) << b;
    }
    EXPECT_EQ(state.boardPacked, 0);
  }
};

TEST_F(PackAllBoardsTest, PacksBoardsUpToTheHighestShowingEachInPlace) {
  PutSampleBoard(7);
  PutSampleBoard(12);
  const BoardImage sixty = PutSampleBoard(60);
  state.highestBoard = 50;
  // Drops what was recorded during set-up, so that the walks counted below are those of the pass.
  faults.ResetOperations();

  PackAllBoards(state);

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#50 [C:\\MSGS\\]..." + Counter("7") + Counter("12") + " \n");
  EXPECT_TRUE(Has("MD007.BAK"));
  EXPECT_TRUE(Has("MB012.BAK"));
  EXPECT_FALSE(Has("MD060.BAK"));
  EXPECT_EQ(GetBoard(host, kDir, 60).headers, sixty.headers);
  // Three walks fit a search that starts over after each of the two packed boards, plus a last one
  // that finds nothing more to pack.
  EXPECT_EQ(DirectoryWalks(), 3);
  // Board 60 lies above the limit of 50 and is neither shown nor packed, yet its number was the
  // last one read.
  EXPECT_EQ(state.currentBoard, 60);
  ExpectTablesCleared();
}

TEST_F(PackAllBoardsTest, HighestBoardOutsideOneTo639Becomes639) {
  for (int16_t highest : {0, -5, 700, 639}) {
    host.ClearConsole();
    state.highestBoard = highest;
    PackAllBoards(state);
    EXPECT_EQ(state.highestBoard, 639);
    EXPECT_EQ(host.Console(), std::string("Packing msg bases #1-#639 [C:\\MSGS\\]...") + kNone) << highest;
  }
}

// "OLD" reads as 0, so the number is shown. The files of board 0 would be named with 000, so this
// file stays untouched.
TEST_F(PackAllBoardsTest, LettersInTheExtensionGiveBoardZero) {
  host.SetFile(PathOf("MDATA.OLD"), "not a board");
  PutSampleBoard(3);

  PackAllBoards(state);

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("3") + Counter("0") + " \n");
  EXPECT_TRUE(Has("MD003.BAK"));
  EXPECT_FALSE(Has("MD000.BAK"));
  EXPECT_EQ(FileAt("MDATA.OLD"), "not a board");
  EXPECT_EQ(state.currentBoard, 0);
}

// Board 7 is marked as handled, so its old backups survive even with deleteBackups on. Board 12 is
// packed, and its new backups are removed.
TEST_F(PackAllBoardsTest, HandledBoardsAreShownButNotPackedAndBackupsGoOnlyForPacked) {
  const BoardImage seven = PutSampleBoard(7);
  PutSampleBoard(12);
  host.SetFile(PathOf("MD007.BAK"), "stale");
  host.SetFile(PathOf("MB007.BAK"), "stale");
  state.boardHandled[0] = 1;
  state.boardHandled[7] = 1;
  state.deleteBackups = 1;

  PackAllBoards(state);

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("7") + Counter("12") + " \n");
  EXPECT_EQ(GetBoard(host, kDir, 7).headers, seven.headers);
  EXPECT_EQ(FileAt("MD007.BAK"), "stale");
  EXPECT_EQ(FileAt("MB007.BAK"), "stale");
  EXPECT_FALSE(Has("MD012.BAK"));
  EXPECT_FALSE(Has("MB012.BAK"));
  EXPECT_EQ(state.boardHandled[0], 1);
  ExpectTablesCleared();
}

TEST_F(PackAllBoardsTest, VerifiedBoardWithoutDeletedMessagesKeepsItsFiles) {
  const BoardImage seven = PutSampleBoard(7);
  state.verifyBeforePack = 1;
  PackAllBoards(state);
  EXPECT_EQ(GetBoard(host, kDir, 7).headers, seven.headers);
  EXPECT_FALSE(Has("MD007.BAK"));
}

// A board without header records is removed by its pack, so the next walk finds an empty directory
// and the closing text is the one for no boards, even though number 5 was shown.
TEST_F(PackAllBoardsTest, RestartThatFindsNoBoardLeft) {
  host.SetFile(PathOf("MData.005"), "");
  host.SetFile(PathOf("MBase.005"), "");

  PackAllBoards(state);

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("5") + kNone);
  EXPECT_TRUE(host.FilesIn("C:\\MSGS").empty());
}

TEST_F(PackAllBoardsTest, BoardNumbersBeyondTheRoomOfTheSeenTableArePassedBy) {
  // 640 distinct numbers, 0 to 639: the table holds 639 of them.
  for (int board = 0; board <= 639; ++board) host.SetFile(HeaderPath(kDir, board), "");

  PackAllBoards(state);

  EXPECT_EQ(host.FilesIn("C:\\MSGS"), std::vector<std::string>{"MDATA.639"});
  const std::string& console = host.Console();
  EXPECT_NE(console.find(Counter("638")), std::string::npos);
  // The heading itself contains "#1-#639", so the step back after the digits is needed to look for
  // the running number alone.
  EXPECT_EQ(console.find("639\x1d"), std::string::npos);
  EXPECT_TRUE(console.ends_with(" \n"));
  ExpectTablesCleared();
}

}  // namespace
}  // namespace tidemark::testing
