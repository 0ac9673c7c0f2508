#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error_trap.h"
#include "tests/support/fake_host.h"
#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"
#include "tests/support/board_builder.h"

namespace tidemark {
namespace {

using testing::MakeHeader;
using testing::TestMessage;

TEST(MsgHeaderTest, ReadsEveryFieldAtItsOffset) {
  TestMessage message;
  message.from = "Ann Sender";
  message.to = "Bob Reader";
  message.subject = "Hello";
  message.date = PackedDate{3, 14, 95};
  message.flags = 0x19;
  message.textLength = -5;
  MsgHeader header = MakeHeader(message, 2, 70000);

  EXPECT_EQ(header.fromName(), "Ann Sender" + std::string(24, ' '));
  EXPECT_EQ(header.toName(), "Bob Reader" + std::string(24, ' '));
  EXPECT_EQ(header.subject(), "Hello" + std::string(66, ' '));
  EXPECT_EQ(header.date().month, 3);
  EXPECT_EQ(header.date().day, 14);
  EXPECT_EQ(header.date().year, 95);
  EXPECT_EQ(header.textLength(), -5);
  EXPECT_EQ(header.textStart(), 70000);
  EXPECT_EQ(header.flags(), std::string(1, '\x19'));
}

TEST(MsgHeaderTest, SettersChangeOnlyTheirField) {
  const MsgHeader original = MakeHeader(TestMessage{}, 5, 1);
  MsgHeader header = original;
  header.setToName("All");
  header.setFromName(std::string(40, 'x'));
  header.setTextLength(-2);
  header.setTextStart(-70000);
  header.setFlags("\xF7");

  EXPECT_EQ(header.toName(), "All" + std::string(31, ' '));
  EXPECT_EQ(header.fromName(), std::string(34, 'x'));
  EXPECT_EQ(header.textLength(), -2);
  EXPECT_EQ(header.textStart(), -70000);
  EXPECT_EQ(header.bytes[169], 0xF7);
  EXPECT_EQ(header.bytes[117], 0xFE);
  EXPECT_EQ(header.bytes[118], 0xFF);
  for (std::size_t i = 0; i < kHeaderSize; ++i) {
    bool changed = i < 34 || (i >= 117 && i < 157) || i == 169;
    if (!changed) {
      EXPECT_EQ(header.bytes[i], original.bytes[i]) << "byte " << i;
    }
  }
}

TEST(MsgHeaderTest, TrimTrailingBlanksRemovesOnlyBlanks) {
  EXPECT_EQ(TrimTrailingBlanks("All   "), "All");
  EXPECT_EQ(TrimTrailingBlanks("  a b\t "), "  a b\t");
  EXPECT_EQ(TrimTrailingBlanks("    "), "");
  EXPECT_EQ(TrimTrailingBlanks(""), "");
}

TEST(BoardFilesTest, SuffixAndNames) {
  EXPECT_EQ(BoardSuffix(1), "001");
  EXPECT_EQ(BoardSuffix(45), "045");
  EXPECT_EQ(BoardSuffix(639), "639");
  EXPECT_EQ(BoardSuffix(0), "000");
  EXPECT_EQ(BoardSuffix(1234), "234");
  EXPECT_EQ(HeaderFileName("C:\\MSGS\\", 7), "C:\\MSGS\\MData.007");
  EXPECT_EQ(TextFileName("", 12), "MBase.012");
  EXPECT_EQ(HeaderBackupName("D:\\B\\", 123), "D:\\B\\MD123.BAK");
  EXPECT_EQ(TextBackupName("D:\\B\\", 5), "D:\\B\\MB005.BAK");
}

TEST(BoardFilesTest, RecordCountRoundsToNearest) {
  const std::pair<uint64_t, int64_t> cases[] = {{0, 0}, {88, 0}, {89, 1}, {177, 1}, {265, 1},
                                                {266, 2}, {354, 2}};
  for (auto [length, records] : cases) EXPECT_EQ(RecordCountOf(length, 177), records) << length;
}

class FlagBitTest : public ::testing::Test {
 protected:
  FakeHost host;
  State state{host};
};

TEST_F(FlagBitTest, SetClearAndTestTouchOnlyTheirBit) {
  EXPECT_EQ(SetFlagBit(state, std::string(1, '\0'), 0), "\x01");
  EXPECT_EQ(SetFlagBit(state, "\x01", 0), "\x01");
  EXPECT_EQ(ClearFlagBit(state, "\xFF", 3), "\xF7");
  EXPECT_EQ(ClearFlagBit(state, "\xF7", 3), "\xF7");
  EXPECT_EQ(TestFlagBit(state, "\x10", 4), -1);
  EXPECT_EQ(TestFlagBit(state, "\x10", 0), 0);
  EXPECT_EQ(SetFlagBit(state, std::string("a\0", 2), 15), "a\x80");
  EXPECT_EQ(TestFlagBit(state, std::string("\0\x80", 2), 15), -1);
}

TEST_F(FlagBitTest, BitBeyondTheTextEndsTheRunWithCode5) {
  struct Case {
    int16_t location;
    std::function<void()> call;
  };
  const Case cases[] = {
      {115, [&] { SetFlagBit(state, "\x01", 8); }},
      {114, [&] { ClearFlagBit(state, "\x01", 8); }},
      {116, [&] { TestFlagBit(state, "", 0); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no fatal error at " << c.location;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code, 5);
      EXPECT_EQ(error.location, c.location);
    }
  }
}

}  // namespace
}  // namespace tidemark
