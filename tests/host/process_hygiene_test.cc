// The real program started the ways cron and shells start it: with standard
// descriptors closed, its output into a pipe nobody reads, a file-size limit.
// None of them may end the run half done or put console text into a board file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "msgbase/msg_header.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

constexpr int kMessages = 30;
constexpr int kDeleted = 3;              // every tenth message
constexpr rlim_t kFileSizeLimit = 8192;  // above the rebuilt header file, below the rebuilt text file

BoardImage Board() {
  std::vector<TestMessage> messages;
  for (int i = 1; i <= kMessages; ++i) {
    messages.push_back(Message("Sender", "All", "Subject " + std::to_string(i), {12, 1, 26}, i % 10 == 0 ? 1 : 0,
                               std::string(1000, 'a' + i % 26)));
  }
  return BuildBoard(messages);
}

void CloseStandardDescriptors() {
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
}

void OutputIntoAPipeNobodyReads() {
  int ends[2];
  if (pipe(ends) != 0) _exit(127);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[0]);
  close(ends[1]);
}

void LimitFileSize() {
  rlimit limit{kFileSizeLimit, kFileSizeLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
}

struct Case {
  const char* name;
  ChildSetUp setUp;
  bool packed;  // else the run ends through the fatal path with the board as it was
};

TEST(ProcessHygieneTest, RunFinishesOrUndoesWhateverItWasStartedWith) {
  const Case cases[] = {
      {"standard descriptors closed", CloseStandardDescriptors, true},
      {"output into a pipe nobody reads", OutputIntoAPipeNobodyReads, true},
      {"file-size limit", LimitFileSize, false},
  };
  const BoardImage board = Board();
  ASSERT_GT(board.texts.size(), kFileSizeLimit + kHeaderSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG"));
    dir.Write("MSGS/MData.001", board.headers);
    dir.Write("MSGS/MBase.001", board.texts);

    RunResult result = RunTidemark(dir.path(), {"-A", "-PMSGS/"}, {}, c.setUp);

    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, c.packed ? 0 : 1);  // past the size limit the disk is full: a fatal error
    if (c.packed) {
      EXPECT_EQ(dir.Read("MSGS/MData.001").size(), (kMessages - kDeleted) * kHeaderSize);
      // Compared whole but not printed: a board file is kilobytes of binary.
      EXPECT_TRUE(dir.Read("MSGS/MD001.BAK") == board.headers);
      EXPECT_TRUE(dir.Read("MSGS/MB001.BAK") == board.texts);
    } else {
      EXPECT_NE(result.out.find("Fatal Error # 61...aborting..."), std::string::npos) << result.out;
      EXPECT_TRUE(dir.Read("MSGS/MData.001") == board.headers);
      EXPECT_TRUE(dir.Read("MSGS/MBase.001") == board.texts);
    }
  }
}

}  // namespace
}  // namespace tidemark::testing
