// Black-box runs of the program: console bytes, log bytes and exit status.
#include <gtest/gtest.h>

#include <string>

#include "tests/run/expected_screens.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

// The expected screens are kept with their colour codes; the runs here do not write to a terminal,
// so the codes are taken out once for the whole file.
const std::string kBanner = WithoutColors(kColoredBanner);
const std::string kUsage = WithoutColors(kColoredUsage);

// True when out is prefix followed by the run-time report of a short run.
::testing::AssertionResult EndsWithRunTime(const std::string& out, const std::string& prefix) {
  // The whole output is compared, not just its end: with the report brought to kShortRunTime, any
  // extra or missing byte before or after it fails the test.
  if (WithShortRunTime(out) == prefix + kShortRunTime + "\n") return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "output: " << out;
}

// Each test starts in a new directory whose parameter file puts the log under logs/. The fixture
// does not make logs/ itself, so a test that expects a log writes some file there first.
class RunControlBinaryTest : public ::testing::Test {
 protected:
  RunControlBinaryTest() { dir.Write("LUMAPARM.LUM", ParamFile("logs/TIDE.LOG")); }
  RunResult Run(const std::vector<std::string>& args) { return RunTidemark(dir.path(), args); }
  std::string Log() const { return WithoutLogStamps(dir.Read("logs/TIDE.LOG")); }
  TempDir dir;
};

TEST_F(RunControlBinaryTest, BannerOptionsAndRunTime) {
  // The empty file is there only to make the logs directory.
  dir.Write("logs/.keep", "");
  // Lower-case switches work like upper-case ones, and plain values are folded too: none.ctl
  // becomes NONE.CTL, and msgs becomes MSGS with a closing backslash. Only -x is reported as
  // unknown; the loose word y gets no line of its own.
  RunResult result = Run({"-fnone.ctl", "-pmsgs", "-b", "-v", "-h7", "-x", "y", "-Z", "-s"});
  EXPECT_EQ(result.exitStatus, 1);  // the control file is missing
  EXPECT_TRUE(EndsWithRunTime(result.out, kBanner +
                                              "Control File is NONE.CTL\n"
                                              "Message Base Directory is MSGS\\\n"
                                              "Deleting backup files\n"
                                              "Verifying deleted msgs present before packing\n"
                                              "Highest base processed will be #7\n"
                                              "Unknown option '-X' ignored.\n"
                                              "No Log entries will be generated\n"
                                              " \n"
                                              "Can't find Control File NONE.CTL (53)\n"));
  // Unlike the console, standard error quotes the option as it was typed and adds the host path
  // where the control file was looked for.
  EXPECT_EQ(result.err,
            "tidemark: unknown option '-x' ignored; tidemark --help lists the options\n"
            "tidemark: cannot find control file NONE.CTL (" + dir.path() + "/NONE.CTL): file not found (53)\n");
  EXPECT_EQ(dir.Read("logs/TIDE.LOG"), "");
}

TEST_F(RunControlBinaryTest, UsageScreen) {
  struct Case {
    std::vector<std::string> args;
    std::string before;
  };
  // With no arguments the banner still shows. -Q alone hides the banner but neither the error nor
  // the usage screen. An -f with its value split off names no control file, hence the blank name,
  // and the error then quotes the whole command line in upper case.
  const Case cases[] = {
      {{}, kBanner + "No command line arguments passed.\n"},
      {{"-Q"}, "Error in argument(s) '-Q'.\n"},
      {{"-f", "x"}, kBanner + "Control File is \n \nError in argument(s) '-F X'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    RunResult result = Run(c.args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, c.before + kUsage);
  }
}

TEST_F(RunControlBinaryTest, MissingParameterFile) {
  // The fixture's own directory already holds a parameter file, so this run needs another one.
  TempDir empty;
  RunResult result = RunTidemark(empty.path(), {"-q", "-fnightly.ctl"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.out, "LUMAPARM.LUM is not in the default directory!  Aborting...\n");
  // The run must leave nothing behind, not even a log, since the file that names the log is the
  // one missing.
  EXPECT_EQ(empty.List(), std::vector<std::string>{});
}

TEST_F(RunControlBinaryTest, ShortParameterFileIsFatal) {
  std::string tenLines = ParamFile("logs/TIDE.LOG");
  // Cutting at the last "Jim Smith" ends the file just before that text, so the program runs out
  // of lines while reading. The log name has been read by then, which is why the error can still
  // be logged.
  tenLines.resize(tenLines.rfind("Jim Smith"));
  dir.Write("LUMAPARM.LUM", tenLines);
  // The earlier entry shows that the fatal error is appended and the log is not started afresh.
  dir.Write("logs/TIDE.LOG", "earlier entry\r\n");
  RunResult result = Run({"-fnightly.ctl"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "Fatal Error # 62...aborting...\n");
  EXPECT_EQ(Log(), "earlier entry\r\n<stamp>  TIDEMARK: Fatal Error #62 line #110...\r\n");
}

// Both line ends, a Ctrl-Z that ends the file, a bad line and a real pack.
TEST_F(RunControlBinaryTest, ControlFileLines) {
  for (const std::string end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
    // A new directory for each line end keeps the backup and log of the first round from
    // satisfying the checks of the second.
    TempDir work;
    work.Write("LUMAPARM.LUM", ParamFile("logs/TIDE.LOG"));
    work.Write("logs/.keep", "");
    BoardImage board = BuildBoard({TestMessage{}, TestMessage{}});
    work.Write("msgs/MDATA.007", board.headers);
    work.Write("msgs/MBASE.007", board.texts);
    // The Ctrl-Z has a literal of its own because the 7 after it is a hex digit and would be taken
    // into the escape. The line behind it is bad as well, so reading past the mark would show as a
    // second error on the console and in the log.
    work.Write("nightly.ctl", ";comment" + end + "7 msgs Pack" + end + "7 msgs Xyz line" + end + "\x1a" +
                                  "7 msgs Xyz again" + end);
    RunResult result = RunTidemark(work.path(), {"-fnightly.ctl"});
    EXPECT_EQ(result.exitStatus, 3);  // the bad line
    EXPECT_TRUE(EndsWithRunTime(result.out, kBanner +
                                                "Control File is NIGHTLY.CTL\n \n"
                                                "Error in NIGHTLY.CTL Line:\n7 msgs Xyz line\n"));
    // The log ends its lines in CR LF whichever line end the control file uses.
    EXPECT_EQ(WithoutLogStamps(work.Read("logs/TIDE.LOG")),
              "<stamp>  TIDEMARK: Error in NIGHTLY.CTL Line:\r\n7 msgs Xyz line\r\n");
    // The backup proves that the pack ran; with no message deleted, the packed headers equal the
    // old ones.
    EXPECT_EQ(work.Read("msgs/MD007.BAK"), board.headers);
    EXPECT_EQ(work.Read("msgs/MDATA.007"), board.headers);
  }
}

// Files saved by an editor that puts a byte-order mark first, and words that
// are no numbers where a number belongs: the mark is no part of the first
// line, and a word that would read as 0 (board 0 packs every board) is a
// syntax error.
TEST_F(RunControlBinaryTest, ByteOrderMarksAndWordsThatAreNoNumbers) {
  const std::string mark = "\xEF\xBB\xBF";
  dir.Write("LUMAPARM.LUM", mark + ParamFile("TIDE.LOG"));
  TestMessage hello;
  hello.subject = "Hello there";
  const BoardImage one = BuildBoard({hello, TestMessage{}});
  const BoardImage two = BuildBoard({TestMessage{}, TestMessage{}});
  dir.Write("msgs/MDATA.001", one.headers);
  dir.Write("msgs/MBASE.001", one.texts);
  dir.Write("msgs/MDATA.002", two.headers);
  dir.Write("msgs/MBASE.002", two.texts);
  // The phrase has to match the subject "Hello there" without regard to case. Were the mark kept
  // as part of the phrase, nothing would match and board 1 would keep both messages.
  dir.Write("phr.txt", mark + "hello\r\n");
  dir.Write("night.ctl", mark + "1 msgs Contents phr.txt\r\nabc msgs Pack\r\n2 msgs Truncate ten\r\n"
                                "2 msgs Date_Delete soon\r\n");

  RunResult result = Run({"-Q", "-Fnight.ctl"});

  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.err,
            "tidemark: error in NIGHT.CTL line 2: the board word 'abc' is not a board number: abc msgs Pack\n"
            "tidemark: error in NIGHT.CTL line 3: 'ten' is not a number: 2 msgs Truncate ten\n"
            "tidemark: error in NIGHT.CTL line 4: 'soon' is not a number: 2 msgs Date_Delete soon\n");
  EXPECT_EQ(WithoutLogStamps(dir.Read("TIDE.LOG")),
            "<stamp>  TIDEMARK: Error in NIGHT.CTL Line:\r\nabc msgs Pack\r\n"
            "<stamp>  TIDEMARK: Error in NIGHT.CTL Line:\r\n2 msgs Truncate ten\r\n"
            "<stamp>  TIDEMARK: Error in NIGHT.CTL Line:\r\n2 msgs Date_Delete soon\r\n");
  EXPECT_EQ(dir.Read("msgs/MDATA.001").size(), one.headers.size() / 2);
  // Board 2 is named only by bad lines. If abc were read as 0, the pack of every board would leave
  // a backup here.
  EXPECT_EQ(dir.Read("msgs/MDATA.002"), two.headers);
  EXPECT_FALSE(dir.Exists("msgs/MD002.BAK"));
}

}  // namespace
}  // namespace tidemark::testing
