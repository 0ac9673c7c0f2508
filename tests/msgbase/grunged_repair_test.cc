// Repairing a damaged text position on a board as this program packs it
// (texts back to back) and as the board system writes it (one byte between).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/pack_request.h"
#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

enum class Layout { kPackedByUs, kBoardSystem };

struct RepairCase {
  const char* name;
  Layout layout;
  int index;      // the damaged record, 1 to 3
  int32_t start;  // what its text position is damaged to
  int32_t savedAt;
};

class GrungedRepairTest : public BoardTest, public ::testing::WithParamInterface<RepairCase> {
 protected:
  // "AAAA", "BBBBB", "CCC" with one byte between texts; with a deleted
  // message between the first two, for a pack to drop.
  void PutBoardSystemBoard(bool withDeleted) {
    std::vector<TestMessage> messages;
    std::string texts;
    for (std::string text : {"AAAA", "XX", "BBBBB", "CCC"}) {
      if (text == "XX" && !withDeleted) continue;
      TestMessage message;
      message.text = text;
      message.flags = text == "XX" ? FlagDeleted : 0;
      message.textStart = static_cast<int32_t>(texts.size() + 1);
      messages.push_back(message);
      texts += text + "~";
    }
    texts.pop_back();
    BoardImage board = BuildBoard(messages);
    board.texts = texts;
    PutBoard(host, kDir, 1, board);
  }
};

TEST_P(GrungedRepairTest, DamagedPositionFindsItsTextAgain) {
  const RepairCase& c = GetParam();
  PutBoardSystemBoard(c.layout == Layout::kPackedByUs);
  if (c.layout == Layout::kPackedByUs) {
    Pack();
    ASSERT_EQ(GetBoard(host, kDir, 1).texts, "AAAABBBBBCCC");
  }
  BoardImage board = GetBoard(host, kDir, 1);
  std::vector<MsgHeader> headers = SplitHeaders(board.headers);
  headers[c.index - 1].setTextStart(c.start);
  board.headers = JoinHeaders(headers);
  PutBoard(host, kDir, 1, board);
  host.ClearConsole();

  Pack();

  const std::vector<MsgHeader> written = SplitHeaders(GetBoard(host, kDir, 1).headers);
  ASSERT_EQ(written.size(), 3u);
  const std::string texts = GetBoard(host, kDir, 1).texts;
  EXPECT_EQ(texts, "AAAABBBBBCCC");
  EXPECT_EQ(TextOf(written[1], texts), "BBBBB");
  const std::string saved = "Saved Msg: #" + std::to_string(c.index) + " now starts @ " + std::to_string(c.savedAt) +
                            "\nLength of " + std::to_string(headers[c.index - 1].textLength()) + "\n";
  EXPECT_NE(host.Console().find(saved), std::string::npos) << host.Console();
  EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrungedRepairTest,
    ::testing::Values(RepairCase{"PackedMiddleZeroed", Layout::kPackedByUs, 2, 0, 5},
                      RepairCase{"PackedMiddleBeyondTheFile", Layout::kPackedByUs, 2, 9999, 5},
                      RepairCase{"PackedLastZeroed", Layout::kPackedByUs, 3, 0, 10},
                      RepairCase{"PackedLastNegative", Layout::kPackedByUs, 3, -7, 10},
                      RepairCase{"BoardSystemMiddleZeroed", Layout::kBoardSystem, 2, 0, 6},
                      RepairCase{"BoardSystemLastZeroed", Layout::kBoardSystem, 3, 0, 12}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidemark::testing
