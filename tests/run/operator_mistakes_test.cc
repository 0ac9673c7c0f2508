// The usual mistakes of a nightly run, as the binary reports them: standard
// output, standard error, the log and the exit status, with and without -Q.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/run/expected_screens.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

// Runs the built program through a table of mistakes, each once as written and once with -Q in
// front, and compares standard output, standard error, the log and the exit status. Every run gets
// a fresh directory with a working parameter file, which the row's set-up then adds to, replaces
// or removes. Texts that differ from run to run (run time, directory name, log stamps) are brought
// to a fixed form before comparing. One row also acts while the program is running: it uses FIFOs
// to learn how far the program has got before it sends a signal.
const std::string kBanner = WithoutColors(kColoredBanner);
const std::string kUsage = WithoutColors(kColoredUsage);
const std::string kRunTime = std::string(kShortRunTime) + "\n";

// A board with a deleted message, so that a pack renumbers it and adjusts the users' pointers.
void PutBoardWithDeletedMessage(const TempDir& dir) {
  // The deleted message comes first so that the one kept has to move from place 2 to place 1. Were
  // it last, the pack would drop it without changing any number.
  TestMessage gone;
  gone.flags = 1;
  const BoardImage board = BuildBoard({gone, TestMessage{}});
  dir.Write("msgs/MDATA.001", board.headers);
  dir.Write("msgs/MBASE.001", board.texts);
  dir.Write("msgs/LUMAUSER.LOG", UserRecord(559, {{1, 2}}));
}

bool HasExited(int pid) {
  // WNOWAIT leaves the ended child to be collected, so the later Wait() can still fetch its
  // status. With WNOHANG, waitid also returns 0 when the child is still running; info then has no
  // pid in it, which is why si_pid is compared and info starts zeroed.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Opens the FIFO for writing once the program has it open for reading; false
// when the program ended first.
bool WriterOpened(const std::string& fifo, int pid) {
  for (;;) {
    // Without a reader, a non-blocking open for writing fails at once (ENXIO) instead of waiting,
    // so the loop can also notice a program that has ended. A blocking open would hang the test in
    // that case.
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
      // Closing at once is enough: the program's own open has been released, and it then finds no
      // data in the FIFO.
      close(writer);
      return true;
    }
    // Asked only after a failed open, and followed by a pause of one millisecond, so the loop ends
    // either with a reader or with the end of the program.
    if (HasExited(pid)) return false;
    usleep(1000);
  }
}

// The program waits for a writer on phrase file A (a FIFO): then it runs with
// its signal handlers in place. The signal follows; the program sees it at its
// next file operation, or, should it get as far as opening B first, once B
// has a writer too.
void SignalAfterOpeningPhraseFileA(const TempDir& dir, int pid) {
  // A failed ASSERT returns from this function only: no signal is sent to a program that has
  // already ended, and the caller still goes on to wait for its result.
  ASSERT_TRUE(WriterOpened(dir / "A.TXT", pid));
  kill(pid, SIGTERM);
  // The result is ignored on purpose, since a program that stops before it opens B is just as
  // good. Without this call, one that did reach B would block there for ever.
  WriterOpened(dir / "B.TXT", pid);
}

// One row of the table. The error text, the log and the status are held once because -Q must not
// change them; only standard output has a second version. The last two fields have defaults, so a
// row names them only when it needs them.
struct Mistake {
  const char* name;
  std::function<void(const TempDir&)> setUp;
  std::vector<std::string> args;  // -Q goes in front of them for the quiet run
  std::string out;                // standard output without -Q
  std::string quietOut;           // with -Q
  std::string err;
  std::string log;
  int status;
  void (*during)(const TempDir&, int pid) = nullptr;
  Environment env = {};  // on top of TIDEMARK_DRIVE_D unset; "<dir>" stands for the working directory
};

// The text with every occurrence of the working directory written "<dir>".
std::string WithDirNamed(std::string text, const std::string& dir) {
  // The search resumes where the replacement was put, and moves past it because "<dir>" does not
  // contain the path: with /tmp/x, "(/tmp/x/NOSUCH/)" becomes "(<dir>/NOSUCH/)". The directory
  // name must not be empty, or the loop would find it at the same place without end.
  for (std::size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) text.replace(at, dir.size(), "<dir>");
  return text;
}

TEST(OperatorMistakesTest, EachSaysWhatHappenedOnStandardErrorAndInTheExitStatus) {
  const std::string control = "Control File is NIGHT.CTL\n \n";
  const Mistake mistakes[] = {
      {"missing control file", [](const TempDir&) {}, {"-Fmissing.ctl"},
       kBanner + "Control File is MISSING.CTL\n \nCan't find Control File MISSING.CTL (53)\n" + kRunTime, "",
       "tidemark: cannot find control file MISSING.CTL (<dir>/MISSING.CTL): file not found (53)\n", "", 1},
      {"unmapped drive",
       [](const TempDir& dir) {
         // Two boards, with the drive letter in both cases and different directories, but one line
         // on standard error: the unmapped drive is reported once, not once per control line.
         dir.Write("night.ctl", "1 D:\\MSGS\\ Truncate 5\r\n2 d:\\bulls\\ Pack\r\n");
       },
       {"-Fnight.ctl"}, kBanner + control + "No Msgs in Board #1\n" + kRunTime, "",
       "tidemark: drive D: is not mapped: set TIDEMARK_DRIVE_D to the directory that stands for D:\n", "", 3},
      {"control file and -P directory on an unmapped drive", [](const TempDir&) {},
       {"-A", "-Pd:\\msgs", "-Fd:\\night.ctl"},
       kBanner +
           "Packing to -H(ighest) message base\nMessage Base Directory is D:\\MSGS\\\nControl File is D:\\NIGHT.CTL\n \n"
           "Packing msg bases #1-#639 [D:\\MSGS\\]... \nNo Message Bases on D:\\MSGS\\\n"
           "Can't find Control File D:\\NIGHT.CTL (76)\n" +
           kRunTime,
       "",
       "tidemark: drive D: is not mapped: set TIDEMARK_DRIVE_D to the directory that stands for D:\n"
       "tidemark: cannot find control file D:\\NIGHT.CTL: path not found (76)\n",
       "", 1},
      {"missing -P directory", [](const TempDir&) {}, {"-A", "-Pnosuch"},
       kBanner +
           "Packing to -H(ighest) message base\nMessage Base Directory is NOSUCH\\\n \n"
           "Packing msg bases #1-#639 [NOSUCH\\]... \nNo Message Bases on NOSUCH\\\n" +
           kRunTime,
       "", "tidemark: cannot find board directory NOSUCH\\ (<dir>/NOSUCH/): path not found (76)\n", "", 3},
      {"missing board directory",
       [](const TempDir& dir) { dir.Write("night.ctl", "1 NOSUCH\\ Pack\r\n2 nosuch Pack\r\n"); },
       {"-Fnight.ctl"}, kBanner + control + kRunTime, "",
       "tidemark: cannot find board directory NOSUCH\\ (<dir>/NOSUCH/): path not found (76)\n", "", 3},
      {"drive mapped to a missing directory",
       [](const TempDir& dir) { dir.Write("night.ctl", "1 C:\\MSGS\\ Truncate 5\r\n"); },
       {"-Fnight.ctl"}, kBanner + control + "No Msgs in Board #1\n" + kRunTime, "",
       "tidemark: cannot find board directory C:\\MSGS\\ (<dir>/nope/MSGS/): path not found (76)\n", "", 3,
       nullptr, {{"TIDEMARK_DRIVE_C", "<dir>/nope"}}},
      {"missing phrase file",
       [](const TempDir& dir) {
         // The board is present and has something to work on, so the phrase file is the one thing
         // missing.
         PutBoardWithDeletedMessage(dir);
         dir.Write("night.ctl", "1 MSGS\\ Contents NOSUCH.TXT\r\n");
       },
       {"-Fnight.ctl"}, kBanner + control + kRunTime, "",
       "tidemark: Board #1 [MSGS\\]: Contents not run: cannot open phrase file NOSUCH.TXT (<dir>/NOSUCH.TXT): "
       "file not found (53)\n",
       "", 3},
      {"log that cannot be written",
       [](const TempDir& dir) {
         // Takes the place of the parameter file written by the loop. NODIR does not exist, and
         // the control file adds two errors of its own, which shows that a lost log does not stop
         // the run or silence later messages. The row's log is empty because the loop looks at
         // TIDE.LOG in the working directory.
         dir.Write("LUMAPARM.LUM", ParamFile("NODIR\\TIDE.LOG"));
         dir.Write("msgs/.keep", "");
         dir.Write("night.ctl", "1 MSGS\\ Truncate 1e9\r\n\r\n");
       },
       {"-Fnight.ctl"},
       kBanner + control + "Error in NIGHT.CTL Line:\n1 MSGS\\ Truncate 1e9\nError in NIGHT.CTL Line:\n\n" + kRunTime, "",
       "tidemark: cannot write the log NODIR\\TIDE.LOG (<dir>/NODIR/TIDE.LOG): path not found (76); its entries are "
       "lost\n"
       "tidemark: error in NIGHT.CTL line 1: '1e9' is not a number: 1 MSGS\\ Truncate 1e9\n"
       "tidemark: error in NIGHT.CTL line 2: the line is empty\n",
       "", 3},
      {"syntax errors",
       [](const TempDir& dir) {
         dir.Write("msgs/.keep", "");
         // Both words begin with digits, so a reader that stopped at the first letter would take
         // them as 2 and 30. The second error is expected as well: a bad line is skipped and the
         // next one is still read.
         dir.Write("night.ctl", "2x MSGS\\ Pack\r\n1 MSGS\\ Date_Delete 30days\r\n");
       },
       {"-Fnight.ctl"},
       kBanner + control + "Error in NIGHT.CTL Line:\n2x MSGS\\ Pack\nError in NIGHT.CTL Line:\n1 MSGS\\ Date_Delete 30days\n" +
           kRunTime,
       "",
       "tidemark: error in NIGHT.CTL line 1: the board word '2x' is not a board number: 2x MSGS\\ Pack\n"
       "tidemark: error in NIGHT.CTL line 2: '30days' is not a number: 1 MSGS\\ Date_Delete 30days\n",
       "<stamp>  TIDEMARK: Error in NIGHT.CTL Line:\r\n2x MSGS\\ Pack\r\n"
       "<stamp>  TIDEMARK: Error in NIGHT.CTL Line:\r\n1 MSGS\\ Date_Delete 30days\r\n",
       3},
      {"unknown short option", [](const TempDir& dir) { dir.Write("night.ctl", "; nothing yet\r\n"); },
       {"-X", "-Fnight.ctl"}, kBanner + "Unknown option '-X' ignored.\n" + control + kRunTime, "",
       "tidemark: unknown option '-X' ignored; tidemark --help lists the options\n", "", 3},
      {"value apart from its letter", [](const TempDir&) {}, {"-F", "nightly.ctl"},
       kBanner + "Control File is \nUnknown option 'NIGHTLY.CTL' ignored.\n \nError in argument(s) '-F NIGHTLY.CTL'.\n" + kUsage,
       "Error in argument(s) '-Q -F NIGHTLY.CTL'.\n" + kUsage,
       "tidemark: unknown option 'nightly.ctl' ignored; tidemark --help lists the options\n"
       "tidemark: argument error in '-F': the control file's name follows the letter directly, as in -Fnightly.ctl; "
       "tidemark --help lists the options\n",
       "", 2},
      {"missing parameter file", [](const TempDir& dir) { unlink((dir / "LUMAPARM.LUM").c_str()); }, {"-Fnight.ctl"},
       "LUMAPARM.LUM is not in the default directory!  Aborting...\n",
       "LUMAPARM.LUM is not in the default directory!  Aborting...\n",
       "tidemark: cannot find LUMAPARM.LUM in the working directory <dir>: file not found (53)\n", "", 2},
      {"read-only user file",
       [](const TempDir& dir) {
         // A board with nothing to renumber would not do here: the refusal concerns the user file,
         // which matters when the pack has pointers to adjust.
         PutBoardWithDeletedMessage(dir);
         // Mode 0444 takes away the right to write, which the system enforces for an ordinary user
         // but not for root.
         chmod((dir / "msgs/LUMAUSER.LOG").c_str(), 0444);
         dir.Write("night.ctl", "1 MSGS\\ Pack\r\n");
       },
       // The board is left as it is rather than packed without its pointers renumbered.
       {"-Fnight.ctl"},
       kBanner + control + " \nBoard #1 [MSGS\\]: cannot write MSGS\\LUMAUser.Log: access refused (75); left as it is\n" +
           kRunTime,
       "", "tidemark: Board #1 [MSGS\\]: cannot write MSGS\\LUMAUser.Log: access refused (75); left as it is\n",
       "<stamp>  TIDEMARK: Board #1 [MSGS\\]: cannot write MSGS\\LUMAUser.Log: access refused (75); left as it is\r\n", 3},
      {"parameter file too short",
       [](const TempDir& dir) {
         std::string tenLines = ParamFile("TIDE.LOG");
         // Cuts the file where its last line begins, so the eleventh line is missing. The log's
         // name stands in the first line and has been read by then, which is why TIDE.LOG still
         // gets the fatal error.
         dir.Write("LUMAPARM.LUM", tenLines.substr(0, tenLines.rfind("Jim Smith")));
       },
       {"-Fnight.ctl"}, "Fatal Error # 62...aborting...\n", "Fatal Error # 62...aborting...\n",
       "tidemark: cannot read LUMAPARM.LUM: input past end of file (62)\n", "<stamp>  TIDEMARK: Fatal Error #62 line #110...\r\n",
       1},
      {"stop signal",
       [](const TempDir& dir) {
         dir.Write("msgs/.keep", "");
         // Opening a FIFO for reading blocks until a writer comes, so the program halts at a known
         // point in the control file until the test lets it go on. With ordinary files the signal
         // could arrive before the handlers are in place or after the run is over.
         mkfifo((dir / "A.TXT").c_str(), 0600);
         mkfifo((dir / "B.TXT").c_str(), 0600);
         // The Pack line must not be reached. The expected status is 128 + 15 = 143, the shell's
         // convention for an end by signal.
         dir.Write("night.ctl", "1 MSGS\\ Contents A.TXT\r\n1 MSGS\\ Contents B.TXT\r\n1 MSGS\\ Pack\r\n");
       },
       {"-Fnight.ctl"}, kBanner + control + "Run interrupted by signal 15...aborting...\n",
       // A FIFO is no phrase file: the first Contents line does nothing.
       "Run interrupted by signal 15...aborting...\n",
       "tidemark: Board #1 [MSGS\\]: Contents not run: cannot open phrase file A.TXT (<dir>/A.TXT): access refused (75)\n"
       "tidemark: stopped by signal 15\n",
       "<stamp>  TIDEMARK: Run interrupted by signal 15...aborting...\r\n", 128 + SIGTERM, SignalAfterOpeningPhraseFileA},
      {"usage", [](const TempDir&) {}, {}, kBanner + "No command line arguments passed.\n" + kUsage,
       "Error in argument(s) '-Q'.\n" + kUsage, "tidemark: argument error: nothing to do: give -F and a control file, or -A; "
       "tidemark --help lists the options\n", "", 2},
  };
  for (const Mistake& mistake : mistakes) {
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(mistake.name) + (quiet ? " with -Q" : ""));
      // Made anew for the quiet run too, so files and logs left by the first run cannot affect the
      // second.
      TempDir dir;
      // Must come before the row's set-up, since some rows overwrite this file and one deletes it.
      dir.Write("LUMAPARM.LUM", ParamFile("TIDE.LOG"));
      mistake.setUp(dir);
      std::vector<std::string> args = mistake.args;
      if (quiet) args.insert(args.begin(), "-Q");
      Environment env = {{"TIDEMARK_DRIVE_D", ""}};
      // Drops the five characters of "<dir>" and puts the real path there: "<dir>/nope" becomes
      // the path plus "/nope". Each value in a row therefore has to begin with "<dir>".
      for (const auto& [name, value] : mistake.env) env.emplace_back(name, dir.path() + value.substr(5));
      RunResult result;
      // Acting on a running program needs its pid, so these rows start it and collect the result
      // separately; the others simply run it to its end.
      if (mistake.during) {
        RunningTidemark run(dir.path(), args, env);
        mistake.during(dir, run.pid());
        result = run.Wait();
      } else {
        result = RunTidemark(dir.path(), args, env);
      }
      // Standard output is the one result that depends on -Q; the three checks after it use the
      // same expectation for both runs.
      EXPECT_EQ(WithShortRunTime(result.out), quiet ? mistake.quietOut : mistake.out);
      EXPECT_EQ(WithDirNamed(result.err, dir.path()), mistake.err);
      EXPECT_EQ(WithoutLogStamps(dir.Read("TIDE.LOG")), mistake.log);
      EXPECT_EQ(result.exitStatus, mistake.status);
    }
  }
}

}  // namespace
}  // namespace tidemark::testing
