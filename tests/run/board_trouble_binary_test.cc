// Black-box runs of the program on boards it cannot maintain: a header file
// the run may not write among boards it may, and a header file too large
// for the format. The trouble stays with that board; its files stay as they
// were, byte for byte, and the others are maintained.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

// Three messages, the first two of which every line of the tables below drops.
BoardImage BoardToMaintain() {
  TestMessage sale;
  sale.subject = "for sale";
  return BuildBoard({sale, sale, TestMessage{}});
}

class BoardTroubleBinaryTest : public ::testing::Test {
 protected:
  BoardTroubleBinaryTest() {
    dir.Write("LUMAPARM.LUM", ParamFile("TIDE.LOG"));
    for (const char* board : {"002", "003", "004"}) {
      dir.Write(std::string("msgs/MDATA.") + board, board_.headers);
      dir.Write(std::string("msgs/MBASE.") + board, board_.texts);
    }
  }
  RunResult RunLines(const std::string& lines) {
    dir.Write("nightly.ctl", lines);
    return RunTidemark(dir.path(), {"-q", "-fnightly.ctl"});
  }
  TempDir dir;
  BoardImage board_ = BoardToMaintain();
};

TEST_F(BoardTroubleBinaryTest, AReadOnlyHeaderFileLeavesThatBoardAndTheNightGoesOn) {
  ASSERT_EQ(::chmod((dir / "msgs/MDATA.003").c_str(), 0444), 0);
  // Without write permission even a privileged run leaves the file alone; others are refused by the system.
  const std::string reason = ::geteuid() == 0 ? "access refused (75)" : "access refused (75, EACCES)";
  const char* commands[] = {"Truncate 1", "Kill sale", "All"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    std::string lines;
    for (const char* board : {"2", "3", "4"}) lines += std::string(board) + " msgs " + command + "\r\n";
    const RunResult result = RunLines(lines);
    EXPECT_NE(result.exitStatus, 1);
    EXPECT_EQ(result.out.find("Fatal Error"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("tidemark: Board #3 [msgs\\]: cannot write msgs\\MData.003: " + reason +
                              "; left as it is\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(dir.Read("msgs/MDATA.003"), board_.headers);
    EXPECT_EQ(dir.Read("msgs/MBASE.003"), board_.texts);
    for (const char* board : {"002", "004"}) {
      EXPECT_NE(dir.Read(std::string("msgs/MDATA.") + board), board_.headers) << board << " was not maintained";
    }
    EXPECT_FALSE(dir.Exists("msgs/MD003.BAK"));
  }
}

// A sparse 4 GiB header file holds more records than a 32-bit size can
// count: it is too large to pack, never an empty board to remove.
TEST_F(BoardTroubleBinaryTest, AFourGibibyteHeaderFileIsTooLargeNotEmpty) {
  constexpr off_t kFourGibibytes = off_t{1} << 32;
  const int fd = ::open((dir / "msgs/MDATA.001").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool sized = ::ftruncate(fd, kFourGibibytes) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "the temporary directory's file system takes no 4 GiB file";
  dir.Write("msgs/MBASE.001", "text");
  const std::string tooLarge = "Board #1 [msgs\\] holds 24265352 msgs, more than 32767: not packed\n";
  struct Case {
    const char* line;
    const char* expected;  // on standard error
  };
  const Case cases[] = {
      {"1 msgs Pack\r\n", tooLarge.c_str()},
      {"1 msgs Truncate 5\r\n", tooLarge.c_str()},
      {"1 msgs Kill sale\r\n", tooLarge.c_str()},
      {"0 msgs Pack\r\n", tooLarge.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RunResult result = RunLines(c.line);
    EXPECT_NE(result.exitStatus, 1);
    EXPECT_NE(result.err.find(std::string("tidemark: ") + c.expected), std::string::npos) << result.err;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "msgs/MDATA.001").c_str(), &info), 0) << "the header file was removed";
    EXPECT_EQ(info.st_size, kFourGibibytes);
    EXPECT_EQ(dir.Read("msgs/MBASE.001"), "text");
    EXPECT_FALSE(dir.Exists("msgs/MD001.BAK"));
  }
}

}  // namespace
}  // namespace tidemark::testing
