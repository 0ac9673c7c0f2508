// The same night on a terminal and into a file: live progress and colours on
// the terminal, the lines the screen finally shows everywhere else.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

constexpr char kLeft = '\x1d';

// Both boards are packed by the -A pass before the control file trims board 1 from three messages
// to one. That gives one run both kinds of live progress: running board numbers and the marks of a
// trim.
class TerminalOutputTest : public ::testing::Test {
 protected:
  TerminalOutputTest() {
    dir.Write("LUMAPARM.LUM", ParamFile("*"));
    const BoardImage three = BuildBoard({TestMessage{}, TestMessage{}, TestMessage{}});
    const BoardImage two = BuildBoard({TestMessage{}, TestMessage{}});
    dir.Write("msgs/MDATA.001", three.headers);
    dir.Write("msgs/MBASE.001", three.texts);
    dir.Write("msgs/MDATA.002", two.headers);
    dir.Write("msgs/MBASE.002", two.texts);
    dir.Write("msgs/LUMAUSER.LOG", UserRecord(559, {{1, 3}}));
    dir.Write("t.ctl", "1 msgs Truncate 1\r\n");
  }
  // The terminal and file tests share these arguments, so their outputs differ only by where they
  // are written.
  const std::vector<std::string> args = {"-A", "-Pmsgs", "-Ft.ctl"};
  TempDir dir;
};

TEST_F(TerminalOutputTest, TerminalGetsLiveProgressInTheTerminalsOwnColours) {
  // The empty NO_COLOR keeps a value set in the tester's own environment from turning the colours
  // off.
  RunResult result = RunTidemarkOnTerminal(dir.path(), args, {{"NO_COLOR", ""}, {"TERM", "xterm"}});
  EXPECT_EQ(result.exitStatus, 0);
  const std::string back4 = "\b\b\b\b";
  // Each running number is wiped by stepping back, writing a blank and stepping back again. The
  // four characters /LMR go the same way with four of each, so the closing message starts where
  // they stood. 39;49 returns to the terminal's default colours.
  EXPECT_EQ(WithShortRunTime(result.out),
            " \n \n\x1b[30;106m-=-=TIDEMARK v1.6=-=-\x1b[39;49m \n"
            "Packing to -H(ighest) message base\n"
            "Message Base Directory is MSGS\\\n"
            "Control File is T.CTL\n"
            " \n"
            "Packing msg bases #1-#639 [MSGS\\]...1\b \b2\b \b \n"
            "Trimming board #1 [msgs\\] (3 msgs) to 1 msgs.../LMR" +
                back4 + "    " + back4 + "Board #1 adjusted to 1 msgs.\n" + kShortRunTime + "\n\x1b[0m");
  EXPECT_EQ(result.err, "");
}

// Colours are for terminals that show them: NO_COLOR, or a terminal that says it is dumb, turns them off.
TEST_F(TerminalOutputTest, TerminalWithoutColoursGetsNoEscapes) {
  // Each environment has just one reason to drop the colours, so neither can hide a failure of the
  // other.
  const Environment environments[] = {{{"NO_COLOR", "1"}, {"TERM", "xterm"}}, {{"NO_COLOR", ""}, {"TERM", "dumb"}}};
  for (const Environment& env : environments) {
    SCOPED_TRACE(env[0].second + " " + env[1].second);
    RunResult result = RunTidemarkOnTerminal(dir.path(), args, env);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.out.starts_with(" \n \n-=-=TIDEMARK v1.6=-=- \n")) << result.out;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\b \b"), std::string::npos) << "the progress still shows live";
  }
}

TEST_F(TerminalOutputTest, FileGetsWhatFinallyStandsOnTheScreen) {
  // NO_COLOR is emptied here too, so the missing colours can only come from the output not being a
  // terminal.
  RunResult result = RunTidemark(dir.path(), args, {{"NO_COLOR", ""}});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(WithShortRunTime(result.out),
            " \n \n-=-=TIDEMARK v1.6=-=- \n"
            "Packing to -H(ighest) message base\n"
            "Message Base Directory is MSGS\\\n"
            "Control File is T.CTL\n"
            " \n"
            "Packing msg bases #1-#639 [MSGS\\]...\n"
            "Trimming board #1 [msgs\\] (3 msgs) to 1 msgs...Board #1 adjusted to 1 msgs.\n" +
                std::string(kShortRunTime) + "\n");
  // Bytes that move the cursor have no use in a file; what they would have wiped must not be
  // written at all.
  EXPECT_EQ(result.out.find(kLeft), std::string::npos);
  EXPECT_EQ(result.out.find('\b'), std::string::npos);
  EXPECT_EQ(result.err, "");
}

// The running board numbers show the order of the pass: by board number,
// whatever order the directory lists the files in.
TEST(PackAllOrderTest, BoardsArePackedInOrderOfTheirNumbers) {
  TempDir dir;
  dir.Write("LUMAPARM.LUM", ParamFile("*"));
  const BoardImage board = BuildBoard({TestMessage{}});
  // The files are made out of order, and with gaps, so that the order of creation cannot pass for
  // the order of the numbers.
  for (const char* number : {"012", "004", "001", "005", "003"}) {
    dir.Write(std::string("msgs/MDATA.") + number, board.headers);
    dir.Write(std::string("msgs/MBASE.") + number, board.texts);
  }
  RunResult result = RunTidemarkOnTerminal(dir.path(), {"-A", "-Pmsgs"});
  EXPECT_EQ(result.exitStatus, 0);
  const std::string pass = "Packing msg bases #1-#639 [MSGS\\]...";
  const std::size_t start = result.out.find(pass);
  ASSERT_NE(start, std::string::npos) << result.out;
  // This cuts out what follows the heading up to the line end. Board 12 has two digits and so
  // needs two backspaces, two blanks and two backspaces; the last blank closes the line.
  EXPECT_EQ(result.out.substr(start + pass.size(), result.out.find('\n', start) - start - pass.size()),
            "1\b \b3\b \b4\b \b5\b \b12\b\b  \b\b ");
}

}  // namespace
}  // namespace tidemark::testing
