// Console and log output.
#include <gtest/gtest.h>

#include "core/error_trap.h"
#include "core/output.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"

namespace tidemark {
namespace {

// Checks the console calls and the dated log entries on a fake host with a set clock, so the
// expected text can be written out in full. LogMsg takes the log's name and its switches from
// State, and a failing log is made by arming the next host operation.
class OutputTest : public ::testing::Test {
 protected:
  OutputTest() {
    host.SetTime({1995, 3, 7, 23, 5, 41, 83141.5});
    state.logFileName = "LOGS\\SYSTEM.LOG";
    host.AddDirectory("LOGS");
  }
  std::string Log() const { return host.GetFile("LOGS\\SYSTEM.LOG").value_or("<none>"); }
  FakeHost host;
  FaultInjectingHost faults{host};
  State state{faults};
};

TEST_F(OutputTest, ShowMsgLineRules) {
  ShowMsg(state, "");
  ShowMsg(state, " ");
  ShowMsg(state, "open;");
  ShowMsg(state, ";");
  ShowMsg(state, "closed");
  // The empty message shows nothing and the blank makes a line of its own. A closing semicolon is
  // dropped and holds the line open, so the lone semicolon adds nothing and closed joins on to
  // open.
  EXPECT_EQ(host.Console(), " \nopenclosed\n");
  state.quiet = 1;
  ShowMsg(state, "hidden");
  ShowMsg(state, " ");
  WriteConsole(state, "straight\n");
  // quiet silences ShowMsg, the blank line included, but not WriteConsole.
  EXPECT_EQ(host.Console(), " \nopenclosed\nstraight\n");
}

TEST_F(OutputTest, LogEntriesAreDatedAndEndInCrLf) {
  LogMsg(state, "first");
  host.SetTime({1995, 3, 7, 23, 6, 2, 83162.0});
  LogMsg(state, "\r\nsecond\r\nundated");
  LogMsg(state, "");
  // Line ends at the start of an entry go before the date, lines after its first stay undated, and
  // an empty entry is a bare CR LF.
  EXPECT_EQ(Log(),
            "07-Mar-95 23:05  TIDEMARK: first\r\n"
            "\r\n07-Mar-95 23:06  TIDEMARK: second\r\nundated\r\n"
            "\r\n");
  EXPECT_EQ(host.OpenFileCount(), 0);
}

TEST_F(OutputTest, NoLogWhenSwitchedOff) {
  // Three ways to have no log: the switch, the name * and an empty name.
  for (auto [noLog, name] : {std::pair{1, "LOGS\\SYSTEM.LOG"}, {0, "*"}, {0, ""}}) {
    state.noLog = static_cast<int16_t>(noLog);
    state.logFileName = name;
    LogMsg(state, "entry");
  }
  EXPECT_EQ(Log(), "<none>");
  // The log must not even be tried, so no host operation is counted.
  EXPECT_EQ(faults.OperationCount(), 0);
}

TEST_F(OutputTest, UnopenableLogLosesTheEntryOrEndsTheRun) {
  state.logFileName = "NOWHERE\\SYSTEM.LOG";
  EXPECT_NO_THROW(LogMsg(state, "lost"));  // 76 is let pass: the run goes on
  state.logFileName = "LOGS\\SYSTEM.LOG";
  faults.FailOperation(faults.OperationCount() + 1, dos::kDiskFull);
  try {
    LogMsg(state, "full");
    FAIL() << "no fatal error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.code, dos::kDiskFull);
    EXPECT_EQ(error.location, location::kLogMsg);
  }
  // While the run ends, the same failure is let pass instead of coming back.
  state.endingRun = true;
  faults.FailOperation(faults.OperationCount() + 1, dos::kDiskFull);
  EXPECT_NO_THROW(LogMsg(state, "Fatal Error #61 line #102..."));
}

}  // namespace
}  // namespace tidemark
