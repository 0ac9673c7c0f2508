// Word splitting, the options and the usage screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/command_line.h"
#include "core/error_trap.h"
#include "tests/support/fake_host.h"
#include "tests/run/expected_screens.h"
#include "tests/support/binary_runner.h"

namespace tidemark {
namespace {

using Words = std::vector<std::string>;

TEST(SplitWordsTest, SeparatorsAndTheTenWordLimit) {
  struct Case {
    std::string text;
    Words words;
  };
  // Only blanks and tabs separate words: semicolon, comma and carriage return stay inside them. Of
  // twelve words the last two are dropped, while exactly ten all fit.
  const Case cases[] = {
      {"a b c d e f g h i j k l", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
      {"", {}},
      {" \t  ", {}},
      {"\t 12\tC:\\MSGS\\   Pack  ", {"12", "C:\\MSGS\\", "Pack"}},
      {"one;two,three\r", {"one;two,three\r"}},
      {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  FakeHost host;
  // One state serves all the cases, so each call must also clear what the last one left. The empty
  // line follows a case that filled all ten words and has to blank every one of them.
  State state(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(SplitWords(state, c.text), static_cast<int16_t>(c.words.size()));
    EXPECT_EQ(state.wordCount, static_cast<int16_t>(c.words.size()));
    // The state counts its words from 1 and the expected list from 0, hence the shift by one.
    // Words past the count must be empty.
    for (std::size_t i = 1; i <= kCommandWordCount; ++i) {
      EXPECT_EQ(state.commandWords[i], i <= c.words.size() ? c.words[i - 1] : "") << "word " << i;
    }
  }
}

using testing::kColoredBanner;
using testing::kColoredUsage;

// The host lives as long as one test, so a test with several cases must clear its console between
// them.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() { host.SetFile("LUMAPARM.LUM", testing::ParamFile("*")); }
  FakeHost host;
};

// Flags of the state as letters, for compact expectations.
std::string FlagsOf(const State& state) {
  // The letters come in this fixed order whatever the order of the options: "-a -s -b -v" gives
  // "ABSV".
  std::string flags;
  if (state.packAll) flags += 'A';
  if (state.deleteBackups) flags += 'B';
  if (state.quiet) flags += 'Q';
  if (state.noLog) flags += 'S';
  if (state.verifyBeforePack) flags += 'V';
  return flags;
}

TEST_F(CommandLineTest, OptionsAreAppliedAndConfirmed) {
  struct Case {
    std::string line;
    std::string console;  // Colored(): colour changes as {fg,bg}
    std::string controlFile;
    std::string boardPath;
    int highest;
    std::string flags;
  };
  const std::string banner = kColoredBanner;
  const std::string pack = "Packing to -H(ighest) message base\n";
  // Options take effect from left to right: "-A -Q -B" still confirms the first and is silent from
  // -Q on, and the last of several -H values wins. Halves round to the even number, 2.5 to 2 and
  // 3.5 to 4, and a highest board of 0 or less is stored without a confirmation. The ten-word
  // limit holds here too: -A and nine -Z use it up, so -B and -S are not seen. A carriage return
  // or a zero byte ends the line, which is why one case gives its length of 9 explicitly.
  const Case cases[] = {
      {"-fnightly.ctl", banner + "Control File is NIGHTLY.CTL\n \n", "NIGHTLY.CTL", "", 0, ""},
      {"-fa -Fb -pc:\\msgs -PD:\\BULLS\\", banner +
           "Control File is A\nControl File is B\n"
           "Message Base Directory is C:\\MSGS\\\nMessage Base Directory is D:\\BULLS\\\n \n",
       "B", "D:\\BULLS\\", 0, ""},
      {"-P -A", banner + "Message Base Directory is \n" + pack + " \n", "", "", 0, "A"},
      // A host path stays as typed; a DOS path reads upper-cased.
      {"-A -P/srv/Bbs/msgs/", banner + pack + "Message Base Directory is /srv/Bbs/msgs/\n \n", "", "/srv/Bbs/msgs/", 0, "A"},
      {"-A -P/srv/Bbs/msgs", banner + pack + "Message Base Directory is /srv/Bbs/msgs/\n \n", "", "/srv/Bbs/msgs/", 0, "A"},
      {"-A -Pbbs/msgs\\", banner + pack + "Message Base Directory is BBS/MSGS\\\n \n", "", "BBS/MSGS\\", 0, "A"},
      {"-a -s -b -v -z -x x -h12", banner + pack +
           "No Log entries will be generated\nDeleting backup files\n"
           "Verifying deleted msgs present before packing\nUnknown option '-X' ignored.\n"
           "Highest base processed will be #12\n \n",
       "", "", 12, "ABSV"},
      {"-ANYTHING X", banner + pack + " \n", "", "", 0, "A"},
      {"-A -H0 -HABC -H-3", banner + pack + " \n", "", "", -3, "A"},
      {"-A -H2.5", banner + pack + "Highest base processed will be #2\n \n", "", "", 2, "A"},
      {"-A -H3.5", banner + pack + "Highest base processed will be #4\n \n", "", "", 4, "A"},
      // Beyond the 16-bit range the value is clamped.
      {"-A -H99999", banner + pack + "Highest base processed will be #32767\n \n", "", "", 32767, "A"},
      {"-A -H-99999", banner + pack + " \n", "", "", -32768, "A"},
      {"-A -Q -B", banner + pack, "", "", 0, "ABQ"},
      {"-q -fnightly.ctl -b", "", "NIGHTLY.CTL", "", 0, "BQ"},
      {"   -a\t-fx  ", banner + pack + "Control File is X\n \n", "X", "", 0, "A"},
      {"-A -Z -Z -Z -Z -Z -Z -Z -Z -Z -B -S", banner + pack + " \n", "", "", 0, "A"},
      {"-A -fx\r-b", banner + pack + "Control File is X\n \n", "X", "", 0, "A"},
      {std::string("-A -fx\0-b", 9), banner + pack + "Control File is X\n \n", "X", "", 0, "A"},
      {"-fsemi; -a", banner + "Control File is SEMI" + pack + " \n", "SEMI;", "", 0, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host.ClearConsole();
    // A new state for each case, since options add to what the state already holds.
    State state(host);
    // True means that there is work: each of these lines has -A or names a control file.
    EXPECT_TRUE(ReadCommandLine(state, c.line));
    EXPECT_EQ(host.Colored(), c.console);
    EXPECT_EQ(state.controlFileName, c.controlFile);
    EXPECT_EQ(state.boardPath, c.boardPath);
    EXPECT_EQ(state.highestBoard, c.highest);
    EXPECT_EQ(FlagsOf(state), c.flags);
  }
}

// The result is false when neither -A nor a named control file is given, whatever else is set.
// "-f" without a name is confirmed and still counts as nothing to do.
TEST_F(CommandLineTest, NothingToDoShowsTheUsageScreen) {
  struct Case {
    std::string line;
    std::string before;  // what precedes the usage table
  };
  const std::string banner = kColoredBanner;
  // Blank lines count as having no arguments. Otherwise the line is quoted in upper case, without
  // its leading blanks but with its trailing ones. -Q holds back the banner and the confirmations,
  // but not the error or the usage table.
  const Case cases[] = {
      {"", banner + "No command line arguments passed.\n"},
      {"    ", banner + "No command line arguments passed.\n"},
      {"-Q", "Error in argument(s) '-Q'.\n"},
      {"-f", banner + "Control File is \n \nError in argument(s) '-F'.\n"},
      {"  -b -x  ", banner + "Deleting backup files\nUnknown option '-X' ignored.\n \nError in argument(s) '-B -X  '.\n"},
      {"-Q -B -H5", "Error in argument(s) '-Q -B -H5'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host.ClearConsole();
    State state(host);
    EXPECT_FALSE(ReadCommandLine(state, c.line));
    EXPECT_EQ(host.Colored(), c.before + kColoredUsage);
  }
}

}  // namespace
}  // namespace tidemark
