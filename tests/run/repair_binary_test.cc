// A damaged text position on a board that the program itself packed, found
// again by the next pack of the real program, or dropped and logged by board.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

struct Damage {
  const char* name;
  int index;  // the record damaged, from 1
  int32_t start;
  int16_t length;
  std::string texts;  // the text file after the second pack
  std::string log;    // with the date and time as <stamp>
  std::string err;    // a message dropped is said on standard error, and the run ends in 3
};

TEST(RepairBinaryTest, SecondPackOfAPackedBoardRepairsOrLogsWithTheBoard) {
  const Damage cases[] = {
      {"middle position zeroed", 2, 0, 5, "AAAABBBBBCCC", "", ""},
      {"last position zeroed", 3, 0, 3, "AAAABBBBBCCC", "", ""},
      {"last beyond recall", 3, 0, 500, "AAAABBBBB",
       "<stamp>  TIDEMARK: Msg #3 grunged beyond recall...abandoning on board #1 [msgs\\]\r\n",
       "tidemark: Board #1 [msgs\\]: message #3 from Sender, subject \"Subject\", dropped: its text lies outside the "
       "text file (damaged beyond recall); it stays in msgs\\MD001.BAK and msgs\\MB001.BAK, kept even under -B\n"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("LUMAPARM.LUM", ParamFile("TIDE.LOG"));
    std::vector<TestMessage> messages(4);
    messages[0].text = "AAAA";
    messages[1].text = "XX";
    messages[1].flags = 1;  // deleted: the first pack drops it
    messages[2].text = "BBBBB";
    messages[3].text = "CCC";
    const BoardImage board = BuildBoard(messages);
    dir.Write("msgs/MDATA.001", board.headers);
    dir.Write("msgs/MBASE.001", board.texts);
    dir.Write("night.ctl", "1 msgs Pack\r\n");
    ASSERT_EQ(RunTidemark(dir.path(), {"-Q", "-Fnight.ctl"}).exitStatus, 0);
    ASSERT_EQ(dir.Read("msgs/MBASE.001"), "AAAABBBBBCCC");

    std::vector<MsgHeader> headers = SplitHeaders(dir.Read("msgs/MDATA.001"));
    ASSERT_EQ(headers.size(), 3u);
    headers[c.index - 1].setTextStart(c.start);
    headers[c.index - 1].setTextLength(c.length);
    dir.Write("msgs/MDATA.001", JoinHeaders(headers));
    RunResult result = RunTidemark(dir.path(), {"-Q", "-Fnight.ctl"});

    EXPECT_EQ(result.exitStatus, c.err.empty() ? 0 : 3);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.Read("msgs/MBASE.001"), c.texts);
    EXPECT_EQ(WithoutLogStamps(dir.Read("TIDE.LOG")), c.log);
  }
}

// A quiet pack-all pass with -B, as cron runs it: the message dropped from
// board 4 is said on standard error, its log entry names board 4, and the
// board's backups stay as the last copy of its text; board 2's go.
TEST(RepairBinaryTest, PackAllWithDeleteBackupsKeepsWhatItDropped) {
  TempDir dir;
  dir.Write("LUMAPARM.LUM", ParamFile("TIDE.LOG"));
  TestMessage deleted;
  deleted.flags = 1;
  const BoardImage two = BuildBoard({deleted, TestMessage{}});
  TestMessage damaged = Message("Ann Lee", "All", "Tuesday night", {12, 1, 26}, 0, "lost text");
  damaged.textStart = 0;
  damaged.textLength = 500;
  const BoardImage four = BuildBoard({TestMessage{}, damaged});
  for (const auto& [board, image] : {std::pair{2, two}, std::pair{4, four}}) {
    dir.Write("msgs/MDATA.00" + std::to_string(board), image.headers);
    dir.Write("msgs/MBASE.00" + std::to_string(board), image.texts);
    // The backups of an earlier night, which -B removes.
    dir.Write("msgs/MD00" + std::to_string(board) + ".BAK", "old");
    dir.Write("msgs/MB00" + std::to_string(board) + ".BAK", "old");
  }

  const RunResult result = RunTidemark(dir.path(), {"-Q", "-B", "-A", "-Pmsgs"});

  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "tidemark: Board #4 [MSGS\\]: message #2 from Ann Lee, subject \"Tuesday night\", dropped: its text lies "
            "outside the text file (damaged beyond recall); it stays in MSGS\\MD004.BAK and MSGS\\MB004.BAK, kept even "
            "under -B\n");
  EXPECT_EQ(WithoutLogStamps(dir.Read("TIDE.LOG")),
            "<stamp>  TIDEMARK: Msg #2 grunged beyond recall...abandoning on board #4 [MSGS\\]\r\n");
  EXPECT_EQ(dir.Read("msgs/MD004.BAK"), four.headers);
  EXPECT_EQ(dir.Read("msgs/MB004.BAK"), four.texts);
  EXPECT_EQ(SplitHeaders(dir.Read("msgs/MDATA.004")).size(), 1u);
  EXPECT_FALSE(dir.Exists("msgs/MD002.BAK"));
  EXPECT_FALSE(dir.Exists("msgs/MB002.BAK"));
  EXPECT_EQ(SplitHeaders(dir.Read("msgs/MDATA.002")).size(), 1u);
}

}  // namespace
}  // namespace tidemark::testing
