// Stop signals during a pack of a large board, on the real program: the
// board ends either untouched, with nothing of the pack's own left, or
// completely packed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

BoardImage LargeBoard() {
  std::vector<TestMessage> messages;
  for (int i = 1; i <= 20000; ++i) {
    messages.push_back(Message("Sender " + std::to_string(i % 50), "All", "Subject " + std::to_string(i),
                               {12, 1, 26}, i % 10 == 0 ? 1 : 0, std::string(1500 + i % 700, 'a' + i % 26)));
  }
  return BuildBoard(messages);
}

class InterruptTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptTest, StopSignalFinishesOrUndoesTheBoard) {
  TempDir dir;
  const BoardImage board = LargeBoard();
  dir.Write("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG"));
  dir.Write("RUN.CTL", "1 MSGS\\ Pack\r\n");
  dir.Write("MSGS/MData.001", board.headers);
  dir.Write("MSGS/MBase.001", board.texts);

  RunningTidemark run(dir.path(), {"-FRUN.CTL"});
  // Signal as soon as the pack has begun its new files; an impatient
  // operator's second signal must not cut the clean-up short.
  while (!dir.Exists("MSGS/MDNEW.001") && !dir.Exists("MSGS/MBNEW.001")) usleep(200);
  kill(run.pid(), GetParam());
  kill(run.pid(), GetParam());
  RunResult result = run.Wait();

  const bool stopped = result.out.ends_with("...aborting...\n");
  EXPECT_EQ(result.exitStatus, stopped ? 128 + GetParam() : 0) << result.out;
  std::string headers = dir.Read("MSGS/MData.001");
  std::string texts = dir.Read("MSGS/MBase.001");
  // Compared as truth values: the files are megabytes.
  if (stopped) {
    EXPECT_TRUE(headers == board.headers);
    EXPECT_TRUE(texts == board.texts);
    for (const char* name : {"MSGS/MD001.BAK", "MSGS/MDNEW.001", "MSGS/MBNEW.001", "MSGS/TIDEMARK.JNL"}) {
      EXPECT_FALSE(dir.Exists(name)) << name;
    }
    EXPECT_NE(dir.Read("TIDEMARK.LOG").find("signal"), std::string::npos);
  } else {
    // The signal came after the last file operation: the pack is whole.
    EXPECT_NE(result.out.find("Run Time: "), std::string::npos) << result.out;
    EXPECT_EQ(headers.size(), 18000 * kHeaderSize);
    EXPECT_TRUE(dir.Read("MSGS/MD001.BAK") == board.headers);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace tidemark::testing
