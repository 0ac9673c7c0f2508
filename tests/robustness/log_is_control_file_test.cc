// A parameter file that names the control file as the log: the syntax-error
// reports appended to it must not be read back as further control lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/program_flow.h"
#include "tests/support/fake_host.h"
#include "tests/support/binary_runner.h"

namespace tidemark::testing {
namespace {

TEST(LogIsControlFile, EachBadLineIsReportedOnceAndTheRunEnds) {
  FakeHost host;
  host.SetFile("LUMAPARM.LUM", ParamFile("ctl.ctl"));
  host.SetFile("CTL.CTL", "1 MSGS\\ Switch boss\r\n");
  ASSERT_EQ(RunProgram(host, "-Fctl.ctl"), 3);  // the bad line
  const std::string report = "Error in CTL.CTL Line:\n1 MSGS\\ Switch boss\n";
  EXPECT_NE(host.Console().find(report + "Run Time: "), std::string::npos) << host.Console();
  std::string control = host.GetFile("CTL.CTL").value_or("");
  EXPECT_TRUE(control.starts_with("1 MSGS\\ Switch boss\r\n")) << control;
  EXPECT_TRUE(control.ends_with("  TIDEMARK: Error in CTL.CTL Line:\r\n1 MSGS\\ Switch boss\r\n")) << control;
  EXPECT_EQ(std::count(control.begin(), control.end(), '\n'), 3);
}

}  // namespace
}  // namespace tidemark::testing
