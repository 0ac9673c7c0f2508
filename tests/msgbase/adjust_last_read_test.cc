/*
 * Checks how the stored last-read message numbers of each user are renumbered after a board is
 * packed. Most tests write user records into the fixture's host, pack board 5 through the shared
 * helper and read the pointers back; the others set the board and counts in the state and call the
 * adjustment directly. User files must be in place before the pack, because PackBoard itself runs
 * the adjustment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/adjust_last_read.h"
#include "msgbase/pack_board.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

// Compared with the whole console, so any further output from the pack would also fail the test.
constexpr char kShownMarker[] = "/LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d";

class AdjustLastReadTest : public BoardTest {
 protected:
  // Board 5 packed from 10 to 7 messages, old messages 3, 6 and 9 deleted.
  void PackTenToSeven() {
    // The board is written afresh here, so a test can call this twice and get the same
    // ten-to-seven pack each time.
    state.currentBoard = 5;
    std::vector<TestMessage> messages = SampleMessages(10);
    for (int deleted : {3, 6, 9}) messages[deleted - 1].flags = 1;
    PutBoard(host, kDir, 5, BuildBoard(messages));
    PackBoard(state);
  }
  int WriteCount() const { return faults.CountOf(OpKind::kWrite); }
};

TEST_F(AdjustLastReadTest, FollowsTheRenumberingOfThePack) {
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 6}, {4, 6}}) + UserRecord(559, {{5, 9}}) +
                                           UserRecord(559, {{5, 10}, {213, 10}}) + UserRecord(559, {{0, 3}}));

  PackTenToSeven();

  const std::vector<int16_t> map(state.msgMap.begin(), state.msgMap.begin() + 11);
  // A deleted message maps to the last survivor before it: old 3 becomes 2, old 6 becomes 4 and
  // old 9 becomes 6.
  EXPECT_EQ(map, (std::vector<int16_t>{0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7}));
  const std::string users = FileAt("LUMAUser.Log");
  EXPECT_EQ(LastReadOf(users, 559, 1, 5), 4);
  EXPECT_EQ(LastReadOf(users, 559, 2, 5), 6);
  EXPECT_EQ(LastReadOf(users, 559, 3, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 4, 5), 0);
  // Other boards' entries and every byte outside the table are kept.
  EXPECT_EQ(users.substr(0, 131), UserRecord(559, {}).substr(0, 131));
  // Remapping this entry by mistake would turn 6 into 4.
  EXPECT_EQ(LastReadOf(users, 559, 1, 4), 6);
  EXPECT_EQ(LastReadOf(users, 559, 3, 213), 10);
  // Running to the end of the file, this also catches bytes added after the fourth record.
  EXPECT_EQ(users.substr(3 * 559), UserRecord(559, {{0, 3}}));
  EXPECT_EQ(host.Console(), kShownMarker);
}

TEST_F(AdjustLastReadTest, FernUserLogOnlyWithoutLumaUserLog) {
  const std::string fern = UserRecord(1411, {{5, 9}, {639, 1}});
  host.SetFile(PathOf("FernUser.Log"), fern);
  PackTenToSeven();
  EXPECT_EQ(LastReadOf(FileAt("FernUser.Log"), 1411, 1, 5), 6);
  EXPECT_EQ(LastReadOf(FileAt("FernUser.Log"), 1411, 1, 639), 1);

  // The first pack changed this pointer to 6, so the original is put back before testing that it
  // stays untouched.
  host.SetFile(PathOf("FernUser.Log"), fern);
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 9}}));
  PackTenToSeven();
  EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 5), 6);
  EXPECT_EQ(FileAt("FernUser.Log"), fern);
}

TEST_F(AdjustLastReadTest, PointersTheMapDoesNotCover) {
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 11}}) + UserRecord(559, {{5, 30000}}) +
                                           UserRecord(559, {{5, -4}}));
  PackTenToSeven();
  const std::string users = FileAt("LUMAUser.Log");
  // Pointers above the old count of 10 are cut to the new count, 7, while negative ones stay as
  // they are.
  EXPECT_EQ(LastReadOf(users, 559, 1, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 2, 5), 7);
  EXPECT_EQ(LastReadOf(users, 559, 3, 5), -4);
}

TEST_F(AdjustLastReadTest, BoardBeyondLumaTableSkipsTheUserFiles) {
  const std::string luma = UserRecord(559, {{213, 9}});
  const std::string fern = UserRecord(1411, {{214, 9}});
  host.SetFile(PathOf("LUMAUser.Log"), luma);
  host.SetFile(PathOf("FernUser.Log"), fern);
  state.currentBoard = 214;
  state.oldMsgCount = 10;
  state.newMsgCount = 7;

  AdjustLastRead(state);

  EXPECT_EQ(FileAt("LUMAUser.Log"), luma);
  EXPECT_EQ(FileAt("FernUser.Log"), fern);
  EXPECT_EQ(host.Console(), "");
}

TEST_F(AdjustLastReadTest, RecordsLeftAsTheyWereAreNotWritten) {
  // Zero pointers, and pointers the map leaves where they are.
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 0}}) + UserRecord(559, {{5, 2}}) +
                                           UserRecord(559, {{5, -1}}));
  state.currentBoard = 5;
  state.oldMsgCount = 3;
  state.newMsgCount = 2;
  // Pointer 2 maps to itself, so its record needs no write.
  state.msgMap[2] = 2;
  // Drops earlier operations from the count, leaving only those of the call below.
  faults.ResetOperations();

  AdjustLastRead(state);

  EXPECT_EQ(WriteCount(), 0);
  EXPECT_EQ(host.Console(), kShownMarker);
}

TEST_F(AdjustLastReadTest, EmptyOrAbsentUserFileAndQuietRun) {
  state.currentBoard = 5;
  AdjustLastRead(state);
  EXPECT_EQ(host.Console(), "");

  host.SetFile(PathOf("LUMAUser.Log"), "");
  AdjustLastRead(state);
  EXPECT_EQ(host.Console(), kShownMarker);
  EXPECT_EQ(FileAt("LUMAUser.Log"), "");

  // Removes the marker left by the empty-file run; quiet suppresses only the output, and the
  // pointer still moves from 9 to 6.
  host.ClearConsole();
  state.quiet = 1;
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{5, 9}}));
  PackTenToSeven();
  EXPECT_EQ(host.Console(), "");
  EXPECT_EQ(LastReadOf(FileAt("LUMAUser.Log"), 559, 1, 5), 6);
}

}  // namespace
}  // namespace tidemark::testing
