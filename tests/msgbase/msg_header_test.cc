// Header fields at their offsets, flag bits, board file names and record counts.
#include <gtest/gtest.h>

#include <string>

#include "msgbase/board_files.h"
#include "msgbase/msg_header.h"
#include "tests/support/board_builder.h"

namespace tidemark {
namespace {

using testing::MakeHeader;
using testing::TestMessage;

// The values show width and sign: 70000 does not fit in 16 bits, -5 must come back negative, and
// 0x11 is FlagDeleted (0x01) plus FlagReceived (0x10) with FlagPrivate (0x08) clear. Text fields
// come back with their padding: 10 + 24 = 34 characters for a name, 5 + 66 = 71 for the subject.
TEST(MsgHeaderTest, ReadsEveryFieldAtItsOffset) {
  TestMessage message;
  message.from = "Ann Sender";
  message.to = "Bob Reader";
  message.subject = "Hello";
  message.date = PackedDate{3, 14, 95};
  message.flags = 0x11;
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
  EXPECT_TRUE(header.HasFlag(FlagDeleted));
  EXPECT_TRUE(header.HasFlag(FlagReceived));
  EXPECT_FALSE(header.HasFlag(FlagPrivate));
}

// A short name is filled up with blanks, so nothing of the old one stays behind, and a name of 40
// characters is cut at 34 instead of running into the next field.
TEST(MsgHeaderTest, SettersChangeOnlyTheirField) {
  const MsgHeader original = MakeHeader(TestMessage{}, 5, 1);
  MsgHeader header = original;
  header.setToName("All");
  header.setFromName(std::string(40, 'x'));
  header.setTextLength(-2);
  header.setTextStart(-70000);

  EXPECT_EQ(header.toName(), "All" + std::string(31, ' '));
  EXPECT_EQ(header.fromName(), std::string(34, 'x'));
  EXPECT_EQ(header.textLength(), -2);
  EXPECT_EQ(header.textStart(), -70000);
  // -2 is 0xFFFE in 16 bits, stored low byte first.
  EXPECT_EQ(header.bytes[117], 0xFE);
  EXPECT_EQ(header.bytes[118], 0xFF);
  for (std::size_t i = 0; i < kHeaderSize; ++i) {
    // Bytes 117 to 156 are 40 bytes: the 2-byte length, a 4-byte start and one 34-byte name. The
    // other name fills bytes 0 to 33.
    bool changed = i < 34 || (i >= 117 && i < 157);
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

// A number above 999 keeps its last three digits. The directory goes in front as given, so it must
// bring its own closing backslash.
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

// Leading blanks are skipped, a minus sign is taken and reading stops at the first other
// character: "1 2" gives 1, and "MD12" gives 0 because its last three are "D12". No range is
// applied, so 999 and -12 come through.
TEST(BoardFilesTest, TheBoardNumberIsWhatTheNamesLastThreeCharactersRead) {
  const std::pair<const char*, int16_t> cases[] = {
      {"MDATA.007", 7},  {"MBASE.639", 639}, {"MDNEW.000", 0}, {"MDATA.999", 999},
      {"MDATA. 12", 12}, {"MDATA.1 2", 1},   {"MDATA.-12", -12}, {"MDATA.2.5", 2},
      {"MDATA.X12", 0},  {"MD12", 0},       {"7", 7},          {"", 0},
  };
  for (const auto& [name, board] : cases) EXPECT_EQ(BoardNumberOfName(name), board) << name;
}

// With 177-byte records the step lies between 88 and 89 bytes, and again between 265 and 266. The
// size is odd, so no length falls exactly halfway.
TEST(BoardFilesTest, RecordCountRoundsToNearest) {
  const std::pair<uint64_t, int64_t> cases[] = {{0, 0}, {88, 0}, {89, 1}, {177, 1}, {265, 1},
                                                {266, 2}, {354, 2}};
  for (auto [length, records] : cases) EXPECT_EQ(RecordCountOf(length, 177), records) << length;
}

TEST(MsgHeaderTest, FlagOperationsTouchOnlyTheirBit) {
  enum class Op { kSet, kClear };
  struct Case {
    uint8_t before;
    Op op;
    uint8_t flag;
    uint8_t after;
  };
  // Setting a bit that is set and clearing one that is clear must both leave the byte as it was.
  const Case cases[] = {
      {0x00, Op::kSet, FlagDeleted, 0x01},   {0x01, Op::kSet, FlagDeleted, 0x01},
      {0xE6, Op::kSet, FlagReceived, 0xF6},  {0xFF, Op::kClear, FlagPrivate, 0xF7},
      {0xF7, Op::kClear, FlagPrivate, 0xF7}, {0x11, Op::kClear, FlagDeleted, 0x10},
  };
  for (const Case& c : cases) {
    MsgHeader header = MakeHeader(TestMessage{}, 5, 1);
    // This comes before the copy below, so the copy differs from the result by the flag operation
    // alone.
    header.bytes[MsgHeader::kFlagsOffset] = c.before;
    const MsgHeader original = header;
    if (c.op == Op::kSet) {
      header.SetFlag(c.flag);
    } else {
      header.ClearFlag(c.flag);
    }
    EXPECT_EQ(header.HasFlag(c.flag), c.op == Op::kSet) << int{c.before};
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
      const uint8_t expected = i == MsgHeader::kFlagsOffset ? c.after : original.bytes[i];
      EXPECT_EQ(header.bytes[i], expected) << "byte " << i << " from " << int{c.before};
    }
  }
}

}  // namespace
}  // namespace tidemark
