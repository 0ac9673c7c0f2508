// The look a check takes at a board forecasts what a pack then does: which
// damaged messages it saves and drops, how many bytes it takes off, and the
// look itself writes nothing.
#include "msgbase/board_health.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/msgbase/board_fixture.h"

namespace tidemark::testing {
namespace {

struct HealthCase {
  const char* name;
  // Changes the four sample messages (texts of 3 to 6 bytes, back to back).
  void (*damage)(std::vector<TestMessage>& messages);
  std::string extraHeaderBytes;  // appended to the header file
  std::vector<int32_t> saved;
  std::vector<int32_t> dropped;
  int64_t deleted;
};

const HealthCase kHealthCases[] = {
    {"Clean", [](std::vector<TestMessage>&) {}, "", {}, {}, 0},
    {"OneDeleted", [](std::vector<TestMessage>& m) { m[1].flags = FlagDeleted; }, "", {}, {}, 1},
    {"MiddleStartDamaged", [](std::vector<TestMessage>& m) { m[2].textStart = 9000; }, "", {3}, {}, 0},
    {"FirstLengthDamaged", [](std::vector<TestMessage>& m) { m[0].textLength = -5; }, "", {1}, {}, 0},
    // The last record has no next one to bound it: a length past the end stays past it.
    {"LastBeyondRecall", [](std::vector<TestMessage>& m) { m[3].textLength = 500; }, "", {}, {4}, 0},
    {"DeletedAndDamagedCountsAsDeleted",
     [](std::vector<TestMessage>& m) {
       m[2].textStart = 9000;
       m[2].flags = FlagDeleted;
     },
     "", {}, {}, 1},
    {"SavedAndDropped",
     [](std::vector<TestMessage>& m) {
       m[1].textStart = -1;
       m[3].textStart = 7000;
       m[2].textLength = 0;
     },
     "", {2}, {4}, 0},
    // The pack places the third message after the second as it placed it, not
    // after where the second's header pointed.
    {"NeighboursBothDamaged",
     [](std::vector<TestMessage>& m) {
       m[1].textStart = 9000;
       m[2].textLength = 500;
     },
     "", {2, 3}, {}, 0},
    // Over half a record counts as one, read as zero bytes past the end: its
    // text position points outside, and the pack places it after the last text.
    {"PartialLastRecord", [](std::vector<TestMessage>&) {}, std::string(100, 'p'), {5}, {}, 0},
    {"ShortPartialRecord", [](std::vector<TestMessage>&) {}, std::string(60, 'p'), {}, {}, 0},
};

class BoardHealthTest : public BoardTest, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(BoardHealthTest, ForecastsWhatThePackDoes) {
  const HealthCase& c = GetParam();
  std::vector<TestMessage> messages = SampleMessages(4);
  messages[0].flags = FlagReceived;
  c.damage(messages);
  BoardImage image = BuildBoard(messages);
  image.headers += c.extraHeaderBytes;
  PutBoard(host, kDir, 1, image);

  const BoardHealth health = CheckBoardHealth(state, kDir, 1, image.texts.size());
  EXPECT_EQ(GetBoard(host, kDir, 1).headers, image.headers);  // the look wrote nothing
  EXPECT_EQ(host.FilesIn("C:\\MSGS"), (std::vector<std::string>{"MBASE.001", "MDATA.001"}));
  EXPECT_EQ(health.damagedSaved, c.saved);
  EXPECT_EQ(health.damagedDropped, c.dropped);
  EXPECT_EQ(health.deleted, c.deleted);
  EXPECT_EQ(health.received, messages[0].flags & FlagReceived ? 1 : 0);
  EXPECT_EQ(health.partialRecord, !c.extraHeaderBytes.empty());
  EXPECT_EQ(health.headerBytes, image.headers.size());

  const PackResult result = Pack();
  ASSERT_TRUE(result.packed());
  EXPECT_EQ(health.messages, result.oldCount);
  EXPECT_EQ(static_cast<int>(health.damagedSaved.size()), result.repaired);
  EXPECT_EQ(static_cast<int>(health.damagedDropped.size()), result.abandoned);
  EXPECT_EQ(health.reclaimable,
            static_cast<int64_t>(result.bytesBefore) - static_cast<int64_t>(result.bytesAfter));
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardHealthTest, ::testing::ValuesIn(kHealthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The header file is taken in views of some hundred records: a damaged message
// at the end of one is placed by the first record of the next, as the pack places it.
TEST_F(BoardHealthTest, ForecastsAcrossTheViewsOfALargeHeaderFile) {
  std::vector<TestMessage> messages(1500);
  for (std::size_t i = 0; i < messages.size(); ++i) messages[i].text = std::string(3 + i % 5, 'a' + i % 26);
  messages[739].textStart = 900000;  // message 740: its length comes from where 741 starts
  messages[739].textLength = 30000;
  messages[740].textLength = 30000;  // message 741
  messages[1100].flags = FlagDeleted;
  BoardImage image = BuildBoard(messages);
  PutBoard(host, kDir, 1, image);

  const BoardHealth health = CheckBoardHealth(state, kDir, 1, image.texts.size());
  EXPECT_EQ(health.damagedSaved, (std::vector<int32_t>{740, 741}));
  EXPECT_EQ(health.damagedDropped, std::vector<int32_t>{});
  EXPECT_EQ(health.deleted, 1);
  EXPECT_EQ(health.strayTextBytes, 0u);
  const PackResult result = Pack();
  ASSERT_TRUE(result.packed());
  EXPECT_EQ(result.repaired, 2);
  EXPECT_EQ(result.abandoned, 0);
  EXPECT_EQ(health.reclaimable,
            static_cast<int64_t>(result.bytesBefore) - static_cast<int64_t>(result.bytesAfter));
}

TEST_F(BoardHealthTest, StrayTextBytesLeaveOutTheBoardSystemsOneByteGaps) {
  struct Case {
    const char* name;
    std::string texts;                   // the text file
    std::vector<int32_t> starts;         // of messages of 3 bytes each
    uint64_t stray;
  };
  const Case cases[] = {
      {"BackToBack", "aaabbbccc", {1, 4, 7}, 0},
      {"OneByteBetween", "aaa~bbb~ccc", {1, 5, 9}, 0},
      {"TailNobodyReads", "aaabbbccc-----", {1, 4, 7}, 5},
      {"HoleInTheMiddle", "aaa????bbbccc", {1, 8, 11}, 4},
      {"OverlappingTexts", "aaaabbcc", {1, 2, 6}, 0},
  };
  for (const Case& c : cases) {
    std::vector<TestMessage> messages;
    for (int32_t start : c.starts) {
      TestMessage message;
      message.text = "xyz";
      message.textStart = start;
      messages.push_back(message);
    }
    BoardImage image = BuildBoard(messages);
    image.texts = c.texts;
    PutBoard(host, kDir, 1, image);
    EXPECT_EQ(CheckBoardHealth(state, kDir, 1, c.texts.size()).strayTextBytes, c.stray) << c.name;
  }
}

TEST_F(BoardHealthTest, CountsTheUsersWhosePointerLiesBeyondTheBoard) {
  // Boards 1 (4 messages) and 2 (2 messages); pointers per user: board 1, board 2.
  const std::vector<std::pair<int16_t, int16_t>> pointers = {{4, 2}, {5, 3}, {0, 9}, {4000, -1}};
  for (const UserFileLayout& layout : {kLumaUserFile, kFernUserFile}) {
    std::string bytes;
    for (const auto& [one, two] : pointers) bytes += UserRecord(layout.recordLength, {{1, one}, {2, two}});
    bytes += "partial record";
    host.SetFile(PathOf(layout.name), bytes);
    const std::map<int16_t, int64_t> beyond =
        CountPointersBeyond(state, UserFile{PathOf(layout.name), layout}, {{1, 4}, {2, 2}, {7, 0}});
    EXPECT_EQ(beyond, (std::map<int16_t, int64_t>{{1, 2}, {2, 2}})) << layout.name;
    EXPECT_EQ(host.GetFile(PathOf(layout.name)), bytes);
  }
}

// Files of a few hundred kilobytes are read and tallied in chunks and lanes of
// boards; every user and every board counts, wherever its chunk and lane end.
TEST_F(BoardHealthTest, CountsPointersOverEveryUserAndBoardOfALargeFile) {
  for (const UserFileLayout& layout : {kLumaUserFile, kFernUserFile}) {
    const int users = static_cast<int>(700 * 1024 / layout.recordLength);
    auto pointer = [](int user, int board) { return static_cast<int16_t>((user * 31 + board * 7) % 50 - 5); };
    std::map<int16_t, int64_t> counts;
    for (int16_t board = 0; board < layout.boardsCovered; ++board) {
      if (board % 5 != 0) counts[board] = board % 40;  // the others are not there
    }
    counts[3] = 40000;  // more messages than any pointer can reach
    std::string bytes;
    std::map<int16_t, int64_t> expected;
    for (int user = 0; user < users; ++user) {
      std::vector<std::pair<int, int16_t>> table;
      for (int board = 0; board < layout.boardsCovered; ++board) {
        table.emplace_back(board, pointer(user, board));
        const auto count = counts.find(static_cast<int16_t>(board));
        if (count != counts.end() && pointer(user, board) > count->second) ++expected[static_cast<int16_t>(board)];
      }
      bytes += UserRecord(layout.recordLength, table);
    }
    host.SetFile(PathOf(layout.name), bytes);
    EXPECT_EQ(CountPointersBeyond(state, UserFile{PathOf(layout.name), layout}, counts), expected) << layout.name;
  }
}

}  // namespace
}  // namespace tidemark::testing
