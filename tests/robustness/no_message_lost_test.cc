// No fault loses a message. Every command runs once cleanly to learn its file
// operations and its outcome; then it runs again with a failure injected at
// operation k, for every k and for let-pass and fatal codes alike. The run
// must end through the normal or the fatal-error path, leaving no board
// half-done; after the next night's run every board must hold, under its own names, either its former messages
// or the outcome of the clean run, byte for byte. And no crash loses one: the
// run is cut at operation k, for every k, by a power loss or a kill, and the
// next night must still end with the outcome of one clean run.
#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "run/program_flow.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "tests/support/board_contents.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

struct Scenario {
  const char* name;
  std::string commandLine;
  std::string controlLine;
  bool renames = false;  // the command rewrites names in place
};

BoardContents ContentsOf(const FakeHost& host, int board, bool ignoreNames) {
  return ContentsOf(GetBoard(host, "MSGS\\", board), ignoreNames);
}

void SetUpWorld(FakeHost& host, const Scenario& scenario) {
  host.SetFile("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG", "Night Owl", "Jim Smith"));
  host.SetFile("RUN.CTL", scenario.controlLine + "\r\n");
  host.SetFile("PHRASES.TXT", "bargain\r\n");
  PutBoard(host, "MSGS\\", 5, BuildBoard(NightlyBoardFive()));
  PutBoard(host, "MSGS\\", 7,
           BuildBoard({Message("A", "B", "One", {12, 1, 26}, 1, "one"), Message("C", "D", "Two", {12, 2, 26}, 0, "two")}));
  std::string users;
  for (int16_t pointer : {0, 2, 5, 6}) users += UserRecord(559, {{5, pointer}, {7, 2}});
  host.SetFile("MSGS\\LUMAUSER.LOG", users);
}

// The exit status that the way the console shows the run ended calls for; -1
// when it did not end through one of its paths. A run that reached its end
// with a line on standard error met a board it left or a step it let pass.
int StatusOfTheEnd(const std::string& console, const std::string& errors) {
  if (console.ends_with("Run interrupted by signal 2...aborting...\n")) return 128 + SIGINT;
  if (console.ends_with("...aborting...\n")) return 1;
  if (console == "LUMAPARM.LUM is not in the default directory!  Aborting...\n") return 2;
  if (console.find("Can't find Control File ") != std::string::npos) return 1;
  if (console.find("Run Time: ") == std::string::npos) return -1;
  return errors.empty() ? 0 : 3;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class NoMessageLost : public ::testing::TestWithParam<Scenario> {};

TEST_P(NoMessageLost, AtEveryFailingOperation) {
  const Scenario& scenario = GetParam();
  const std::vector<int> boards = {5, 7};

  FakeHost clean;
  SetUpWorld(clean, scenario);
  std::map<int, BoardContents> before;
  for (int board : boards) before[board] = ContentsOf(clean, board, scenario.renames);
  FaultInjectingHost counted(clean);
  ASSERT_EQ(RunProgram(counted, scenario.commandLine), 0);
  const int operations = counted.OperationCount();
  ASSERT_NE(clean.Console().find("Run Time: "), std::string::npos) << clean.Console();
  std::map<int, BoardContents> after;
  for (int board : boards) after[board] = ContentsOf(clean, board, scenario.renames);
  if (!scenario.renames) {
    ASSERT_NE(before, after) << "the clean run deleted nothing";
  }

  // Codes 53 and 75 are let pass by the trap, 57 and 61 end the run; 0 stands
  // for a stop signal (SIGINT) arriving at the operation instead.
  for (int code : {53, 75, 57, 61, 0}) {
    for (int k = 1; k <= operations; ++k) {
      FakeHost host;
      SetUpWorld(host, scenario);
      FaultInjectingHost faults(host);
      if (code == 0) {
        faults.InterruptAtOperation(k, SIGINT);
      } else {
        faults.FailOperation(k, code);
      }
      const int status = RunProgram(faults, scenario.commandLine);
      std::string where = std::string(scenario.name) + ": " + (code ? "code " + std::to_string(code) : "SIGINT") +
                          " at operation " + std::to_string(k) + " (" + ToString(counted.Operations()[k - 1]) + ")\n" +
                          host.Console();
      // A signal after the last operation lets the run finish.
      if (code == 0 && k < operations) {
        EXPECT_TRUE(host.Console().ends_with("...aborting...\n")) << where;
      }
      EXPECT_EQ(status, StatusOfTheEnd(host.Console(), host.Errors())) << where;
      EXPECT_EQ(host.OpenFileCount(), 0) << where;
      // However the run ended, it left no board half-done: each holds its
      // former messages or the outcome under its live names, and no new file waits.
      for (int board : boards) {
        BoardContents now = ContentsOf(host, board, scenario.renames);
        EXPECT_EQ(now.fault, "") << "board " << board << " as the run left it, " << where;
        EXPECT_TRUE(now.messages == before[board].messages || now.messages == after[board].messages)
            << "board " << board << " as the run left it holds neither its former messages nor the outcome, " << where;
      }
      for (const std::string& name : host.FilesIn("MSGS")) {
        EXPECT_FALSE(name.starts_with("MDNEW.") || name.starts_with("MBNEW.")) << name << " left, " << where;
      }
      // The next night finishes or undoes what this run left half-done; this
      // one changes nothing of its own (the board is within its tolerance).
      host.SetFile("NEXT.CTL", "5 MSGS\\ Truncate 32000\r\n");
      ASSERT_EQ(RunProgram(host, "-FNEXT.CTL"), 0);
      for (int board : boards) {
        BoardContents now = ContentsOf(host, board, scenario.renames);
        EXPECT_EQ(now.fault, "") << "board " << board << ", " << where;
        EXPECT_TRUE(now.messages == before[board].messages || now.messages == after[board].messages)
            << "board " << board << " holds neither its former messages nor the outcome, " << where;
      }
    }
  }
}

// A night's command line: as the table gives it (deleting the backups), and keeping them.
std::vector<std::string> Nights(const std::string& commandLine) {
  std::string keeping = commandLine;
  keeping.erase(keeping.find("-B "), 3);
  return {commandLine, keeping};
}

const std::vector<int> kSweptBoards = {5, 7};

// What one clean run of a night does and leaves.
struct CleanRun {
  std::vector<Operation> operations;
  std::map<int, BoardContents> outcome;
  std::string usersBefore;
  std::string usersAfter;
};

CleanRun RunClean(const Scenario& scenario, const std::string& night) {
  FakeHost host;
  SetUpWorld(host, scenario);
  CleanRun clean;
  clean.usersBefore = host.GetFile("MSGS\\LUMAUSER.LOG").value_or("");
  std::map<int, BoardContents> before;
  for (int board : kSweptBoards) before[board] = ContentsOf(host, board, scenario.renames);
  FaultInjectingHost counted(host);
  EXPECT_EQ(RunProgram(counted, night), 0) << host.Console();
  clean.operations = counted.Operations();
  for (int board : kSweptBoards) clean.outcome[board] = ContentsOf(host, board, scenario.renames);
  clean.usersAfter = host.GetFile("MSGS\\LUMAUSER.LOG").value_or("");
  // Else a command that does nothing would pass the sweep.
  if (!scenario.renames) {
    EXPECT_NE(before, clean.outcome) << "the clean run deleted nothing";
  }
  return clean;
}

// How many of the expected messages the board lacks.
std::size_t MissingCount(const BoardContents& expected, const BoardContents& now) {
  std::vector<MessageIdentity> missing;
  std::set_difference(expected.messages.begin(), expected.messages.end(), now.messages.begin(), now.messages.end(),
                      std::back_inserter(missing));
  return missing.size();
}

// After the next night: every board as the clean run leaves it, each last-read
// pointer as before or renumbered once, no file of the run's own left behind.
// Returns how many of the messages the clean run keeps are missing.
std::size_t ExpectAsTheCleanRunLeavesIt(const FakeHost& next, const Scenario& scenario, const CleanRun& clean,
                                        const std::string& where) {
  static const std::regex kBoardDirectoryFile("MDATA\\.00[57]|MBASE\\.00[57]|M[DBU]00[57]\\.BAK|LUMAUSER\\.LOG");
  for (const std::string& name : next.FilesIn("MSGS")) {
    EXPECT_TRUE(std::regex_match(name, kBoardDirectoryFile)) << name << " left in the board directory, " << where;
  }
  std::size_t lost = 0;
  const std::string users = next.GetFile("MSGS\\LUMAUSER.LOG").value_or("");
  for (int board : kSweptBoards) {
    const BoardContents now = ContentsOf(next, board, scenario.renames);
    lost += MissingCount(clean.outcome.at(board), now);
    EXPECT_EQ(now.fault, "") << "board " << board << ", " << where;
    EXPECT_TRUE(now.messages == clean.outcome.at(board).messages)
        << "board " << board << " is not as one clean run leaves it, " << where;
    EXPECT_EQ(LastReadFault(clean.usersBefore, clean.usersAfter, users, 559, board), "")
        << "board " << board << ", " << where;
  }
  return lost;
}

// The night is cut just before operation k, for every k: by a power loss
// (only what was synced survives) and by a kill (everything written
// survives). The next night runs on each, deleting the backups and keeping
// them, and must leave everything as one clean run does. The night itself
// runs both ways too.
TEST_P(NoMessageLost, AfterACrashAtEveryOperation) {
  const Scenario& scenario = GetParam();
  std::size_t crashPoints = 0;
  std::size_t lost = 0;
  for (const std::string& night : Nights(scenario.commandLine)) {
    const CleanRun clean = RunClean(scenario, night);
    for (std::size_t k = 1; k <= clean.operations.size(); ++k) {
      FakeHost host;
      SetUpWorld(host, scenario);
      FaultInjectingHost crashing(host);
      crashing.CrashAtOperation(static_cast<int>(k));
      RunProgram(crashing, night);
      ++crashPoints;
      const std::pair<const char*, FakeHost> survivors[] = {{"power loss", host.DurableImage()},
                                                            {"kill", host.CurrentImage()}};
      for (const auto& [cut, image] : survivors) {
        for (const std::string& nextNight : Nights(scenario.commandLine)) {
          FakeHost next = image;
          RunProgram(next, nextNight);
          lost += ExpectAsTheCleanRunLeavesIt(next, scenario, clean,
                                              std::string(scenario.name) + ": night " + night + ", " + cut +
                                                  " at operation " + std::to_string(k) + " (" +
                                                  ToString(clean.operations[k - 1]) + "), next night " + nextNight +
                                                  "\n" + next.Console());
        }
      }
    }
  }
  // The figures of the sweep, for whoever reads the test's output.
  std::cout << scenario.name << ": " << crashPoints << " crash points swept, " << lost << " messages lost\n";
  RecordProperty("crash_points", static_cast<int>(crashPoints));
  RecordProperty("messages_lost", static_cast<int>(lost));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoMessageLost,
    ::testing::Values(Scenario{"Pack", "-B -FRUN.CTL", "5 MSGS\\ Pack"},
                      Scenario{"PackAllOption", "-A -B -PMSGS\\", "; nothing"},
                      Scenario{"PackAllLine", "-B -FRUN.CTL", "0 MSGS\\ Pack"},
                      Scenario{"Contents", "-B -FRUN.CTL", "5 MSGS\\ Contents PHRASES.TXT"},
                      Scenario{"Truncate", "-B -FRUN.CTL", "5 MSGS\\ Truncate 3"},
                      Scenario{"DateDelete", "-B -FRUN.CTL", "5 MSGS\\ Date_Delete 30"},
                      Scenario{"From", "-B -FRUN.CTL", "5 MSGS\\ From Bob Poster"},
                      Scenario{"UserKill", "-B -FRUN.CTL", "5 MSGS\\ UserKill Jim Smith"},
                      Scenario{"Both", "-B -FRUN.CTL", "5 MSGS\\ Both Ann Reader"},
                      Scenario{"Received", "-B -FRUN.CTL", "5 MSGS\\ Received"},
                      Scenario{"Kill", "-B -FRUN.CTL", "5 MSGS\\ Kill Welcome"},
                      Scenario{"All", "-B -FRUN.CTL", "5 MSGS\\ All", true},
                      Scenario{"Switch", "-B -FRUN.CTL", "5 MSGS\\ Switch SYSOP", true}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidemark::testing
