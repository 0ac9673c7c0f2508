// The long options: how they are read from the arguments, --help, --version
// and the argument error, in-process and on the built program.
#include "run/invocation.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/run/expected_screens.h"
#include "tests/support/binary_runner.h"
#include "tests/support/fake_host.h"

namespace tidemark::testing {
namespace {

// Checks the long options at three levels: how ReadArguments sorts them out of the words, what
// RunInvocation does with the result on a fake host, and what the built program writes and
// returns. The expected help is put together once, with its colour markers, and the binary tests
// strip the markers from that same text, so both levels are held to one wording. The binary tests
// also swap standard output for a full disk or a broken pipe, to pin how a failed write reaches
// the exit status.
const std::string kColoredLongOptions =
    "{15,0}    Long options (each a word of its own):\n{7,0}"
    "--dry-run [Run everything, change nothing: shows what the run would do]\n"
    "--summary [After the run, a table of the boards it acted on]\n"
    "--list [After the run, a line per message it deleted or dropped, and why]\n"
    "--check [Report the health of the boards and control lines; change nothing]\n"
    "--restore=N|all [Put board N of -P back as it was before its last pack; all: every board]\n"
    "--help [This screen]\n"
    "--version [The program's version]\n";

// The usage screen up to its closing "Aborting...", then the long options.
const std::string kColoredHelp = kColoredUsage.substr(0, kColoredUsage.find("{12,0}")) + kColoredLongOptions;

// Words that are not long options are joined by one space in the order given: -B, --dry-run,
// -Fnightly.ctl, --summary leaves "-B -Fnightly.ctl" and sets two flags.
TEST(ReadArgumentsTest, LongOptionsAreTakenOutOfTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string commandLine;
    bool dryRun, summary, list, check, help, version;
    // Holds the first unknown long option. After --DRY-RUN, which fails on its case, --summary is
    // still taken, while -- and --x neither replace the name nor reach the command line.
    std::string unknown;
  };
  const Case cases[] = {
      {{}, "", false, false, false, false, false, false, ""},
      {{"-B", "--dry-run", "-Fnightly.ctl", "--summary"}, "-B -Fnightly.ctl", true, true, false, false, false, false, ""},
      {{"--list", "-Ftry.ctl", "--dry-run"}, "-Ftry.ctl", true, false, true, false, false, false, ""},
      {{"-A", "--check", "-PMSGS"}, "-A -PMSGS", false, false, false, true, false, false, ""},
      {{"--help", "-A"}, "-A", false, false, false, false, true, false, ""},
      {{"--version"}, "", false, false, false, false, false, true, ""},
      // One dash is a DOS option, unknown or not; a long option must be a word of its own.
      {{"-dry-run", "-A --summary"}, "-dry-run -A --summary", false, false, false, false, false, false, ""},
      {{"--DRY-RUN", "--summary", "--", "--x"}, "", false, true, false, false, false, false, "--DRY-RUN"},
  };
  for (const Case& c : cases) {
    Invocation invocation = ReadArguments(c.arguments);
    SCOPED_TRACE(c.commandLine + " / " + c.unknown);
    EXPECT_EQ(invocation.commandLine, c.commandLine);
    EXPECT_EQ(invocation.options.dryRun, c.dryRun);
    EXPECT_EQ(invocation.options.summary, c.summary);
    EXPECT_EQ(invocation.options.list, c.list);
    EXPECT_EQ(invocation.options.check, c.check);
    EXPECT_EQ(invocation.help, c.help);
    EXPECT_EQ(invocation.version, c.version);
    EXPECT_EQ(invocation.unknownOption, c.unknown);
  }
}

// --restore takes a board number up to 639 or "all"; any other value is an unknown option.
TEST(ReadArgumentsTest, RestoreTakesABoardOrAll) {
  struct Case {
    std::string argument;
    bool taken;
    bool all;
    // Stays 0 for "all", so the all flag tells that case apart, not the number.
    int16_t board;
  };
  const Case cases[] = {
      {"--restore=4", true, false, 4},     {"--restore=639", true, false, 639}, {"--restore=all", true, true, 0},
      {"--restore=640", false, false, 0},  {"--restore=ALL", false, false, 0},  {"--restore=", false, false, 0},
      {"--restore=-1", false, false, 0},   {"--restore", false, false, 0},
  };
  for (const Case& c : cases) {
    const Invocation invocation = ReadArguments({"-PMSGS", c.argument});
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(invocation.commandLine, "-PMSGS");
    // An ASSERT, because the checks below dereference the optional and must not be reached when it
    // is unexpectedly empty.
    ASSERT_EQ(invocation.options.restore.has_value(), c.taken);
    // A refused value comes back as the whole word, such as --restore=640, and does not leak into
    // the command line.
    EXPECT_EQ(invocation.unknownOption, c.taken ? "" : c.argument);
    if (c.taken) {
      EXPECT_EQ(invocation.options.restore->all, c.all);
      EXPECT_EQ(invocation.options.restore->board, c.board);
    }
  }
}

// -A and --dry-run are given too, yet the help wins. The console is compared whole, so one extra
// line from a run would fail the test.
TEST(RunInvocationTest, HelpShowsTheUsageTableAndTheLongOptionsWithoutRunning) {
  FakeHost host;  // no parameter file: nothing of a run happens
  EXPECT_EQ(RunInvocation(host, ReadArguments({"-A", "--help", "--dry-run"})), 0);
  EXPECT_EQ(host.Colored(), kColoredHelp);
  EXPECT_EQ(host.Errors(), "");
}

TEST(RunInvocationTest, VersionIsTheProjectVersion) {
  FakeHost host;
  EXPECT_EQ(RunInvocation(host, ReadArguments({"--version"})), 0);
  EXPECT_EQ(host.Console(), std::string("tidemark ") + TIDEMARK_PROJECT_VERSION + "\n");
}

// The unknown option outranks the --help beside it. The parameter file names a log so that the
// last check has a meaning: a run that got as far as logging would have left TIDE.LOG.
TEST(RunInvocationTest, AnUnknownLongOptionIsAnArgumentErrorBeforeAnythingElse) {
  FakeHost host;
  host.SetFile("LUMAPARM.LUM", ParamFile("TIDE.LOG"));
  EXPECT_EQ(RunInvocation(host, ReadArguments({"-A", "--help", "--dryrun"})), 2);
  EXPECT_EQ(host.Console(), "");
  EXPECT_EQ(host.Errors(), "tidemark: unknown option '--dryrun'; tidemark --help lists the options\n");
  EXPECT_FALSE(host.HasFile("TIDE.LOG"));
}

// Standard output on a full disk, or into a pipe whose reader has gone.
void OutputToFullDisk() { dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); }
// Once the read end is closed, a write to the pipe has no reader and fails with EPIPE or raises
// SIGPIPE. Status 99 is expected by no row, so a pipe that could not be made shows as a failed
// test.
void OutputToGoneReader() {
  int ends[2];
  if (pipe(ends) != 0) _exit(99);
  close(ends[0]);
  dup2(ends[1], STDOUT_FILENO);
}

TEST(LongOptionsBinaryTest, ExitStatusAndOutput) {
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
    std::string err;
    ChildSetUp setUp = nullptr;
  };
  const std::string full = "to standard output: No space left on device\n";
  const Case cases[] = {
      {{"--version"}, 0, std::string("tidemark ") + TIDEMARK_PROJECT_VERSION + "\n", ""},
      {{"--help"}, 0, WithoutColors(kColoredHelp), ""},
      {{"--verbose", "-A"}, 2, "", "tidemark: unknown option '--verbose'; tidemark --help lists the options\n"},
      // What was asked for did not arrive: a full disk fails the run, a reader that went away took what it wanted.
      {{"--version"}, 1, "", "tidemark: cannot write the version " + full, OutputToFullDisk},
      {{"--help"}, 1, "", "tidemark: cannot write the help " + full, OutputToFullDisk},
      {{"--help"}, 0, "", "", OutputToGoneReader},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult result = RunTidemark(dir.path(), c.args, {}, c.setUp);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args[0];
    // A set-up function sends the output to its own device or pipe, so its rows leave out empty
    // and are judged by status and standard error.
    if (!c.setUp) {
      EXPECT_EQ(result.out, c.out) << c.args[0];
    }
    EXPECT_EQ(result.err, c.err) << c.args[0];
    // The directory starts without a parameter file and must end empty: these options neither need
    // one nor leave anything behind.
    EXPECT_EQ(dir.List(), std::vector<std::string>{}) << c.args[0];
  }
}

// The pack itself succeeds as far as standard error tells; only the table asked for is lost, and
// that alone turns the status to 1. The .keep file is there to make the msgs directory exist.
TEST(LongOptionsBinaryTest, ASummaryThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  dir.Write("LUMAPARM.LUM", ParamFile("*"));
  dir.Write("msgs/.keep", "");
  const RunResult result = RunTidemark(dir.path(), {"-Q", "-A", "-Pmsgs", "--summary"}, {}, OutputToFullDisk);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "tidemark: cannot write the summary to standard output: No space left on device\n");
}

}  // namespace
}  // namespace tidemark::testing
