// The parameter file: which lines count, how they are cleaned, and its failures.
#include <gtest/gtest.h>

#include <string>

#include "core/error_trap.h"
#include "run/param_file.h"
#include "tests/support/fake_host.h"

namespace tidemark {
namespace {

// A parameter file of the given lines, numbered "line n" where not given.
std::string ParamLines(int count, const std::string& line1, const std::string& line3, const std::string& line11,
                       const std::string& end = "\r\n") {
  std::string text;
  // Lines count from 1, and the last one gets its line end too. A count of 10 never reaches
  // line11, which is how a file that is one line short is made.
  for (int n = 1; n <= count; ++n) {
    text += n == 1 ? line1 : n == 3 ? line3 : n == 11 ? line11 : "line " + std::to_string(n);
    text += end;
  }
  return text;
}

TEST(ParamFileTest, LinesOneThreeAndElevenAreKept) {
  struct Case {
    std::string line1, line3, line11;
    std::string logName, aka, sysop;
    std::string end = "\r\n";
    int lines = 11;
  };
  const Case cases[] = {
      {"  C:\\LOGS\\SYSTEM.LOG   ; the system log", "  Night Owl ;alias", "Jim Smith ; sysop", "C:\\LOGS\\SYSTEM.LOG",
       "Night Owl", "Jim Smith ; sysop"},
      {"*", "Owl", "  Jim  ", "*", "Owl", "  Jim  "},
      {"", "  ", "", "", "", ""},
      {";no log", ";", "; only a comment", "", "", "; only a comment"},
      {"\tTAB.LOG ", "a;b;c", "x", "\tTAB.LOG", "a", "x"},
      {"LF.LOG", "Lf Owl", "Lf Jim", "LF.LOG", "Lf Owl", "Lf Jim", "\n"},
      {"LONG.LOG", "Owl", "Jim", "LONG.LOG", "Owl", "Jim", "\r\n", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    FakeHost host;
    State state(host);
    host.SetFile("LUMAPARM.LUM", ParamLines(c.lines, c.line1, c.line3, c.line11, c.end));
    EXPECT_TRUE(ReadParamFile(state));
    EXPECT_EQ(state.logFileName, c.logName);
    EXPECT_EQ(state.akaName, c.aka);
    EXPECT_EQ(state.sysopName, c.sysop);
    EXPECT_EQ(host.Console(), "");
    // The file must be closed again after a successful read.
    EXPECT_EQ(host.OpenFileCount(), 0);
  }
}

TEST(ParamFileTest, MissingFileEndsTheRunWithItsMessage) {
  FakeHost host;
  State state(host);
  // Even a quiet run shows this message.
  state.quiet = 1;
  EXPECT_FALSE(ReadParamFile(state));
  EXPECT_EQ(host.Console(), "LUMAPARM.LUM is not in the default directory!  Aborting...\n");
}

TEST(ParamFileTest, ShortOrUnreadableFileIsFatalAtItsLocation) {
  struct Case {
    const char* what;
    int code;
  };
  for (const Case& c : {Case{"ten lines", 62}, Case{"a directory", 52}}) {
    SCOPED_TRACE(c.what);
    FakeHost host;
    State state(host);
    // The code expected also picks the set-up: 62 gets the file of ten lines, any other code the
    // directory.
    if (c.code == 62) {
      host.SetFile("LUMAPARM.LUM", ParamLines(10, "TIDE.LOG", "Owl", ""));
    } else {
      host.AddDirectory("LUMAPARM.LUM");  // opening it is refused with 75, which passes
    }
    try {
      (void)ReadParamFile(state);
      // Reached only if nothing was thrown; without it, a read that returned normally would pass
      // unnoticed.
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code, c.code);
      EXPECT_EQ(error.location, 110);
    }
    EXPECT_EQ(state.logFileName, c.code == 62 ? "TIDE.LOG" : "");
  }
}

}  // namespace
}  // namespace tidemark
