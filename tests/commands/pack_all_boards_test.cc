// The pack-all pass: which boards, in what order, and what the console shows.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "commands/pack_all_boards.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

// The blank and line break end the progress line, as they do in a pass that finds boards; the
// message then has a line of its own.
constexpr char kNone[] = " \nNo Message Bases on C:\\MSGS\\\n";

// The running number as the pass shows it and then erases it.
std::string Counter(const std::string& number) {
  // Counter("12") is 12, two \x1d, two blanks, two \x1d: the digits are overwritten and the next
  // number starts in the same place.
  const std::string back(number.size(), '\x1d');
  return number + back + std::string(number.size(), ' ') + back;
}

class PackAllBoardsTest : public BoardTest {
 protected:
  // Returns the image as written, so that a test can later compare the board's headers with it and
  // see that the pass left them alone.
  BoardImage PutSampleBoard(int board) {
    BoardImage image = BuildBoard(SampleMessages(2));
    PutBoard(host, kDir, board, image);
    return image;
  }
  // Counts the listings of this exact pattern in the recorded operations. A test calls
  // faults.ResetOperations() after its setup so that only the pass is counted.
  int DirectoryWalks() const {
    int walks = 0;
    for (const Operation& operation : faults.Operations()) {
      walks += operation == Operation{OpKind::kFindFiles, "C:\\MSGS\\MDATA.*"};
    }
    return walks;
  }
  // Starts at 1 because entry 0 is not cleared: a mark set there before the pass is still there
  // after it.
  void ExpectTablesCleared() const {
    for (int b = 1; b <= 639; ++b) ASSERT_EQ(state.boardHandled[b], 0) << b;
  }
  void PackAll() { PackAllBoards(state, kDir, state.highestBoard); }
};

TEST_F(PackAllBoardsTest, PacksBoardsUpToTheHighestShowingEachInPlace) {
  PutSampleBoard(7);
  PutSampleBoard(12);
  // Board 60 lies above the limit of 50, so its number is not shown, it gets no backup and its
  // headers stay as they were.
  const BoardImage sixty = PutSampleBoard(60);
  state.highestBoard = 50;
  faults.ResetOperations();

  PackAll();

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#50 [C:\\MSGS\\]..." + Counter("7") + Counter("12") + " \n");
  EXPECT_TRUE(Has("MD007.BAK"));
  EXPECT_TRUE(Has("MB012.BAK"));
  EXPECT_FALSE(Has("MD060.BAK"));
  EXPECT_EQ(GetBoard(host, kDir, 60).headers, sixty.headers);
  // One walk for the batch that packs both boards, one that finds no board left.
  EXPECT_EQ(DirectoryWalks(), 2);
  ExpectTablesCleared();
}

// 0, -5 and 700 are replaced by 639, while 639 is the upper end of the range and stays. No board
// exists here, so the banner is followed at once by the closing message.
TEST_F(PackAllBoardsTest, HighestBoardOutsideOneTo639Becomes639) {
  for (int16_t highest : {0, -5, 700, 639}) {
    host.ClearConsole();
    state.highestBoard = highest;
    PackAll();
    EXPECT_EQ(host.Console(), std::string("Packing msg bases #1-#639 [C:\\MSGS\\]...") + kNone) << highest;
  }
}

// OLD is not a number, so the file counts as board 0: the number is shown, but nothing is packed
// and the file keeps its contents.
TEST_F(PackAllBoardsTest, LettersInTheExtensionGiveBoardZero) {
  host.SetFile(PathOf("MDATA.OLD"), "not a board");
  PutSampleBoard(3);

  PackAll();

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("3") + Counter("0") + " \n");
  EXPECT_TRUE(Has("MD003.BAK"));
  EXPECT_FALSE(Has("MD000.BAK"));
  EXPECT_EQ(FileAt("MDATA.OLD"), "not a board");
}

// Board 7 is marked before the pass, so it is only counted on the console. Its stale backups must
// survive although deleteBackups is set, since the pass removes backups only of boards it packed
// itself, here board 12.
TEST_F(PackAllBoardsTest, HandledBoardsAreShownButNotPackedAndBackupsGoOnlyForPacked) {
  const BoardImage seven = PutSampleBoard(7);
  PutSampleBoard(12);
  host.SetFile(PathOf("MD007.BAK"), "stale");
  host.SetFile(PathOf("MB007.BAK"), "stale");
  state.boardHandled[0] = 1;
  state.boardHandled[7] = 1;
  state.deleteBackups = 1;

  PackAll();

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("7") + Counter("12") + " \n");
  EXPECT_EQ(GetBoard(host, kDir, 7).headers, seven.headers);
  EXPECT_EQ(FileAt("MD007.BAK"), "stale");
  EXPECT_EQ(FileAt("MB007.BAK"), "stale");
  EXPECT_FALSE(Has("MD012.BAK"));
  EXPECT_FALSE(Has("MB012.BAK"));
  // The mark of entry 0 outlives the pass, whereas that of board 7 is cleared with the rest of the
  // table.
  EXPECT_EQ(state.boardHandled[0], 1);
  ExpectTablesCleared();
}

TEST_F(PackAllBoardsTest, VerifiedBoardWithoutDeletedMessagesKeepsItsFiles) {
  const BoardImage seven = PutSampleBoard(7);
  // Without this setting the same two-message board is rewritten and gets MD007.BAK, as the first
  // test shows.
  state.verifyBeforePack = 1;
  PackAll();
  EXPECT_EQ(GetBoard(host, kDir, 7).headers, seven.headers);
  EXPECT_FALSE(Has("MD007.BAK"));
}

// A directory the pass cannot lock or list is skipped with the reason: it is
// never packed without the lock, nor taken for a directory without boards.
TEST_F(PackAllBoardsTest, ADirectoryThatCannotBeLockedOrListedIsSkippedWithTheReason) {
  struct Case {
    OpKind failing;
    const char* pattern;
    const char* reason;
  };
  const Case cases[] = {{OpKind::kLockDirectory, "", "cannot lock it: access refused (75)"},
                        {OpKind::kFindFiles, "C:\\MSGS\\MDATA.*", "cannot list it: access refused (75)"}};
  const BoardImage seven = PutSampleBoard(7);
  for (const Case& c : cases) {
    host.ClearConsole();
    // A trial run finds the number of the operation that is to fail. The count then restarts right
    // before the real pass, so that failAt means the same operation there.
    const int failAt = OperationNumberOf(c.failing, c.pattern, [](State& s) { PackAllBoards(s, kDir, 639); });
    faults.ResetOperations();
    faults.FailOperation(failAt, dos::kPathFileAccess);
    PackAll();
    // Board #0 stands for the whole directory, as the failure comes before any single board is
    // taken up.
    const std::string line = std::string("Board #0 [C:\\MSGS\\]: skipped, with every board of C:\\MSGS\\: ") + c.reason;
    EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]... \n" + line + "\n") << c.reason;
    EXPECT_TRUE(host.Errors().ends_with("tidemark: " + line + "\n")) << c.reason;
    EXPECT_EQ(GetBoard(host, kDir, 7).headers, seven.headers) << c.reason;
    EXPECT_FALSE(Has("MD007.BAK")) << c.reason;
  }
}

// Both files of board 5 are empty. The pass shows the number, removes the files and then reports
// that there are no message bases.
TEST_F(PackAllBoardsTest, RestartThatFindsNoBoardLeft) {
  host.SetFile(PathOf("MData.005"), "");
  host.SetFile(PathOf("MBase.005"), "");

  PackAll();

  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("5") + kNone);
  EXPECT_TRUE(host.FilesIn("C:\\MSGS").empty());
}

TEST_F(PackAllBoardsTest, BoardNumbersBeyondTheRoomOfTheSeenTableArePassedBy) {
  // 640 distinct numbers, 0 to 639: the table holds 639 of them.
  for (int board = 0; board <= 639; ++board) host.SetFile(HeaderPath(kDir, board), "");

  PackAll();

  // Numbers 0 to 638 fill the 639 places and their empty files are removed; 639 finds no place, so
  // its file stays.
  EXPECT_EQ(host.FilesIn("C:\\MSGS"), std::vector<std::string>{"MDATA.639"});
  const std::string& console = host.Console();
  EXPECT_NE(console.find(Counter("638")), std::string::npos);
  // The banner itself contains #1-#639, so the search includes the \x1d that follows a number only
  // in the counter.
  EXPECT_EQ(console.find("639\x1d"), std::string::npos);
  EXPECT_TRUE(console.ends_with(" \n"));
  ExpectTablesCleared();
}

// Boards 2, 3 and 5 with messages deleted, and users whose pointers span each board.
class PassAgainstOneByOneTest : public PackAllBoardsTest {
 protected:
  void PutBoards(FakeHost& target) {
    for (int board : {2, 3, 5}) {
      std::vector<TestMessage> messages = SampleMessages(6);
      // Deletes messages 3 and 5 of board 2, 1 and 4 of board 3, and 3 of board 5, so each board
      // renumbers its pointers differently.
      for (int deleted = board % 3 + 1; deleted <= 6; deleted += board) messages[deleted - 1].flags = 1;
      PutBoard(target, kDir, board, BuildBoard(messages));
    }
    std::string users;
    // Ten users, with pointers from -1 to 8 on boards of six messages: negative, zero, every
    // message and beyond the last.
    for (int16_t pointer = -1; pointer <= 8; ++pointer) users += UserRecord(1411, {{2, pointer}, {3, pointer}, {5, pointer}});
    target.SetFile(PathOf("FernUser.Log"), users);
  }
};

TEST_F(PassAgainstOneByOneTest, LeavesEveryPointerAsPackingEachBoardDoes) {
  PutBoards(host);
  FakeHost oneByOne;
  oneByOne.AddDirectory("C:\\MSGS");
  PutBoards(oneByOne);
  State single(oneByOne);
  for (int16_t board : {2, 3, 5}) {
    PackRequest request;
    request.board = board;
    request.path = kDir;
    PackBoard(single, request);
  }
  faults.ResetOperations();

  PackAll();

  EXPECT_EQ(FileAt("FernUser.Log"), oneByOne.GetFile(PathOf("FernUser.Log")));
  // Equal files would prove nothing if neither way had moved a pointer, so the result must also
  // differ from a freshly built user file.
  EXPECT_NE(FileAt("FernUser.Log"), [&] {
    FakeHost untouched;
    PutBoards(untouched);
    return *untouched.GetFile(PathOf("FernUser.Log"));
  }());
  for (int board : {2, 3, 5}) EXPECT_EQ(GetBoard(host, kDir, board).headers, GetBoard(oneByOne, kDir, board).headers);
  // The undo records take the pointers in one read before the journal; then one pass over the
  // user file renumbers the three boards, shown once after their numbers.
  const int undo = faults.NumberOf(OpKind::kOpen, PathOf("FernUser.Log"));
  EXPECT_GT(undo, 0);
  const int pass = faults.NumberOf(OpKind::kOpen, PathOf("FernUser.Log"), undo);
  EXPECT_GT(pass, 0);
  // NumberOf gives 0 when no further open follows, so the user file is opened exactly twice.
  EXPECT_EQ(faults.NumberOf(OpKind::kOpen, PathOf("FernUser.Log"), pass), 0);
  EXPECT_EQ(host.Console(), "Packing msg bases #1-#639 [C:\\MSGS\\]..." + Counter("2") + Counter("3") + Counter("5") +
                                "/LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d \n");
}

// On a disk with room for one board's new files but not for all of them, the
// pass commits smaller batches (each followed by the removal of its backups)
// instead of running into a full disk.
TEST_F(PackAllBoardsTest, ABatchShrinksToTheFreeSpace) {
  std::vector<TestMessage> messages = SampleMessages(3);
  // Each board has 60000 characters of text, 40000 once message 2 is gone. Six new text files need
  // about 240000 bytes, more than the 150000 left free below.
  for (TestMessage& message : messages) message.text = std::string(20000, message.text[0]);
  messages[1].flags = FlagDeleted;
  for (int board = 1; board <= 6; ++board) PutBoard(host, kDir, board, BuildBoard(messages));
  // Backups that stayed would keep their space, and later batches could not use it.
  state.deleteBackups = 1;
  state.highestBoard = 639;
  host.SetCapacity(host.UsedBytes() + 150000);

  PackAll();

  const BoardImage packed = ExpectedBoard(messages, {1, 3});
  for (int board = 1; board <= 6; ++board) {
    EXPECT_EQ(GetBoard(host, kDir, board).headers, packed.headers) << board;
    EXPECT_EQ(GetBoard(host, kDir, board).texts, packed.texts) << board;
  }
  EXPECT_EQ(host.Console().find("Fatal"), std::string::npos) << host.Console();
  // Six header files and six text files: no backup or work file is left behind.
  EXPECT_EQ(host.FilesIn("C:\\MSGS").size(), 12u);
}

}  // namespace
}  // namespace tidemark::testing
