// The run as a whole on the fake host: the run-time report and the three ways a run ends early.
#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <deque>
#include <string>

#include "run/program_flow.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"
#include "tests/support/binary_runner.h"

namespace tidemark {
namespace {

constexpr const char* kLogStamp = "22-Dec-26 12:00  TIDEMARK: ";

// The clock gives the start time first, then the time of the report.
class ClockHost : public FakeHost {
 public:
  ClockHost(double start, double end) : readings_{start, end} {}
  LocalTime Now() override {
    LocalTime now = FakeHost::Now();
    if (!readings_.empty()) {
      now.secondsSinceMidnight = readings_.front();
      readings_.pop_front();
    }
    return now;
  }

 private:
  std::deque<double> readings_;
};

TEST(ProgramFlowTest, RunTimeReport) {
  struct Case {
    double start, end;
    std::string report;
  };
  const Case cases[] = {
      {1000, 1125.4, "Run Time: 2 mins 5 secs\n"},
      {1000, 1059.9, "Run Time: 0 mins 59 secs\n"},
      {1000, 1000.3, "Run Time: 0 mins 0 secs\n"},
      {1000.4, 1187.9, "Run Time: 3 mins 7 secs\n"},
      // A start time rounded up gives a small negative span.
      {1000.6, 1000.7, "Run Time: 0 mins 0 secs\n"},
      // Past midnight.
      {86399.6, 0.4, "Run Time: 0 mins 0 secs\n"},
      {86390, 70.5, "Run Time: 1 mins 20 secs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    ClockHost host(c.start, c.end);
    host.SetFile("LUMAPARM.LUM", testing::ParamFile("*"));
    EXPECT_EQ(RunProgram(host, "-fnone.ctl"), 1);  // the control file is missing
    EXPECT_EQ(host.Console(),
              " \n \n-=-=TIDEMARK v1.6=-=- \nControl File is NONE.CTL\n \n"
              "Can't find Control File NONE.CTL (53)\n" +
                  c.report);
  }
}

TEST(ProgramFlowTest, QuietRunShowsNothing) {
  FakeHost host;
  host.SetFile("LUMAPARM.LUM", testing::ParamFile("*"));
  EXPECT_EQ(RunProgram(host, "-q -fnone.ctl -a"), 1);
  EXPECT_EQ(host.Console(), "");
  EXPECT_EQ(host.Errors(), "tidemark: cannot find control file NONE.CTL: file not found (53)\n");
}

class EndingTest : public ::testing::Test {
 protected:
  EndingTest() {
    host.SetFile("LUMAPARM.LUM", testing::ParamFile("TIDE.LOG"));
    host.SetFile("NIGHTLY.CTL", "5 C:\\MSGS\\ Xyz\r\n");
  }
  // Runs once to number the operations; the next run is the real one.
  int NumberOf(OpKind kind, const std::string& path, const std::string& commandLine) {
    RunProgram(faults, commandLine);
    int number = faults.NumberOf(kind, path);
    EXPECT_NE(number, 0) << ToString({kind, path});
    host.ClearConsole();
    host.RemoveFileNow("TIDE.LOG");
    faults.ResetOperations();
    return number;
  }
  std::string Log() const { return host.GetFile("TIDE.LOG").value_or("<none>"); }
  FakeHost host;
  FaultInjectingHost faults{host};  // what the runs run on
};

TEST_F(EndingTest, FatalErrorIsLoggedAndShownEvenInAQuietRun) {
  const std::string line = "-q -fnightly.ctl";
  faults.FailOperation(NumberOf(OpKind::kRead, "NIGHTLY.CTL", line), dos::kDeviceIoError);
  EXPECT_EQ(RunProgram(faults, line), 1);
  EXPECT_EQ(host.Console(), "Fatal Error # 57...aborting...\n");
  EXPECT_EQ(Log(), std::string(kLogStamp) + "Fatal Error #57 line #10...\r\n");
  EXPECT_EQ(host.OpenFileCount(), 0);
}

// Standard error names the failing step: the operation, the file and the reason in words.
TEST_F(EndingTest, FatalErrorOnStandardErrorNamesTheStep) {
  struct Case {
    OpKind kind;
    const char* path;
    int code;
    int hostError;  // the errno the host gives with the failure, or 0
    const char* line;
  };
  const Case cases[] = {
      {OpKind::kRead, "NIGHTLY.CTL", dos::kDeviceIoError, 0, "tidemark: cannot read NIGHTLY.CTL: device I/O error (57)\n"},
      {OpKind::kOpen, "NIGHTLY.CTL", dos::kTooManyFiles, EMFILE,
       "tidemark: cannot open NIGHTLY.CTL: too many open files (67, EMFILE)\n"},
      {OpKind::kWrite, "TIDE.LOG", dos::kDiskFull, ENOSPC, "tidemark: cannot write TIDE.LOG: disk full (61, ENOSPC)\n"},
      {OpKind::kClose, "LUMAPARM.LUM", dos::kDeviceIoError, EIO,
       "tidemark: cannot close LUMAPARM.LUM: device I/O error (57, EIO)\n"},
      // An errno the host has no DOS code for keeps its number.
      {OpKind::kRead, "NIGHTLY.CTL", dos::kDeviceIoError, 4095,
       "tidemark: cannot read NIGHTLY.CTL: device I/O error (57, errno 4095)\n"},
  };
  // A bad line, so that the log is written too.
  auto setUp = [](FakeHost& world) {
    world.SetFile("LUMAPARM.LUM", testing::ParamFile("TIDE.LOG"));
    world.SetFile("NIGHTLY.CTL", "5 C:\\MSGS\\ Xyz\r\n");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeHost fresh;
    setUp(fresh);
    FaultInjectingHost counted(fresh);
    RunProgram(counted, "-q -fnightly.ctl");
    const int number = counted.NumberOf(c.kind, c.path);
    ASSERT_NE(number, 0);
    FakeHost target;
    setUp(target);
    FaultInjectingHost failing(target);
    failing.FailOperation(number, c.code, c.hostError);
    EXPECT_EQ(RunProgram(failing, "-q -fnightly.ctl"), 1);
    EXPECT_TRUE(target.Errors().ends_with(c.line)) << target.Errors();
  }
}

TEST_F(EndingTest, ShortParameterFileIsFatalBeforeTheBanner) {
  std::string tenLines = testing::ParamFile("TIDE.LOG");
  tenLines.resize(tenLines.rfind("Jim Smith"));
  host.SetFile("LUMAPARM.LUM", tenLines);
  EXPECT_EQ(RunProgram(host, "-fnightly.ctl"), 1);
  EXPECT_EQ(host.Console(), "Fatal Error # 62...aborting...\n");
  EXPECT_EQ(Log(), std::string(kLogStamp) + "Fatal Error #62 line #110...\r\n");
  EXPECT_EQ(host.OpenFileCount(), 0);
}

TEST_F(EndingTest, FailingLogWriterDoesNotBringTheRunBack) {
  std::string tenLines = testing::ParamFile("TIDE.LOG");
  tenLines.resize(tenLines.rfind("Jim Smith"));
  host.SetFile("LUMAPARM.LUM", tenLines);
  faults.FailOperation(NumberOf(OpKind::kOpen, "TIDE.LOG", ""), dos::kDiskFull);
  EXPECT_EQ(RunProgram(faults, ""), 1);
  EXPECT_EQ(host.Console(), "Fatal Error # 62...aborting...\n");
  EXPECT_EQ(Log(), "<none>");
}

TEST_F(EndingTest, StopSignalEndsTheRunWithItsOwnLine) {
  const std::string line = "-fnightly.ctl";
  // From this operation on the host reports the signal: the presence test is not made.
  faults.InterruptAtOperation(NumberOf(OpKind::kStat, "NIGHTLY.CTL", line) - 1, 15);
  EXPECT_EQ(RunProgram(faults, line), 128 + 15);
  EXPECT_EQ(host.Console(),
            " \n \n-=-=TIDEMARK v1.6=-=- \nControl File is NIGHTLY.CTL\n \n"
            "Run interrupted by signal 15...aborting...\n");
  EXPECT_TRUE(host.Errors().ends_with("tidemark: stopped by signal 15\n")) << host.Errors();
  EXPECT_EQ(Log(), std::string(kLogStamp) + "Run interrupted by signal 15...aborting...\r\n");
}

}  // namespace
}  // namespace tidemark
