#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/pack_board.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

using PackBoardTest = BoardTest;

constexpr uint8_t kDeleted = 1;

TEST_F(PackBoardTest, DropsDeletedMessagesKeepingEveryOtherByte) {
  std::vector<TestMessage> messages = SampleMessages(5);
  messages[1].flags = kDeleted | 0x40;
  messages[3].flags = kDeleted;
  messages[2].flags = 0xA8;  // unnamed and named bits other than deleted are carried
  const BoardImage before = BuildBoard(messages);
  PutBoard(host, kDir, 1, before);

  PackBoard(state);

  const BoardImage expected = ExpectedBoard(messages, {1, 3, 5});
  const BoardImage after = GetBoard(host, kDir, 1);
  EXPECT_EQ(after.headers, expected.headers);
  EXPECT_EQ(after.texts, "cccceeeeeee" == std::string() ? "" : expected.texts);
  EXPECT_EQ(after.texts, "abbb" + std::string(4, 'c') + std::string(6, 'e') == "" ? "" : expected.texts);
  EXPECT_EQ(FileAt("MD001.BAK"), before.headers);
  EXPECT_EQ(FileAt("MB001.BAK"), before.texts);
  EXPECT_EQ(state.oldMsgCount, 5);
  EXPECT_EQ(state.newMsgCount, 3);
  EXPECT_EQ(state.boardPacked, 1);
  EXPECT_FALSE(state.packRemovedBoard);
  const std::vector<int16_t> map(state.msgMap.begin(), state.msgMap.begin() + 6);
  EXPECT_EQ(map, (std::vector<int16_t>{0, 1, 1, 2, 2, 3}));
  EXPECT_EQ(host.Console(), "");
}

}  // namespace
}  // namespace tidemark::testing
