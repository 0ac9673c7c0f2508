// The control-file runner and the maintenance command table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/control_file.h"
#include "run/phrase_file.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"
#include "tests/support/board_builder.h"

namespace tidemark {
namespace {

using testing::BoardImage;
using testing::kDir;
using testing::TestMessage;

// Feeds small control files to RunControlFile on a fake host and checks what reaches the console,
// the log and standard error, and what becomes of board 5. ControlRun holds the setup: its
// constructor fills the host and the state, Run stores the given lines as the control file and
// runs them, and the tests then look at the host or the state. Settings such as deleteBackups must
// therefore be changed before Run is called. The table-driven tests build a new ControlRun for
// each row, so no packed board, log entry or message carries over. Log checks compare whole
// entries, so they need the host's clock to stand at the minute in this stamp.
constexpr const char* kLogStamp = "22-Dec-26 12:00  TIDEMARK: ";

// Board 5: one message for each kind of test a command makes; the last one is recent.
BoardImage BoardFive() {
  // This message is the one that From John Smith, UserKill Jim Smith and Kill sale find, so each
  // of those commands has something to delete.
  TestMessage forSale;
  forSale.from = "John Smith";
  forSale.to = "Jim Smith";
  forSale.subject = "for sale";
  forSale.date = {1, 1, 20};
  TestMessage received;
  received.from = "Jane Doe";
  received.subject = "FREE STUFF";
  received.date = {1, 1, 20};
  received.flags = 0x10;  // received
  TestMessage recent;
  recent.from = "Jim Smith";
  recent.to = "Jane Doe";
  recent.subject = "hello";
  // The phrase file holds "free" in lower case, while the board has FREE STUFF in a subject and
  // Freedom in a text. Contents must ignore case and match inside a word to leave one message of
  // three.
  recent.text = "Freedom";
  return testing::BuildBoard({forSale, received, recent});
}

// One run of the runner over a control file of the given lines (CR LF).
struct ControlRun {
  // The files go straight into host, not through faults, so the setup never counts as operations
  // of the runner. A verify of 1 stands for the -V option.
  explicit ControlRun(int16_t verify = 0) {
    state->controlFileName = "NIGHTLY.CTL";
    state->logFileName = "TIDE.LOG";
    state->verifyBeforePack = verify;
    testing::PutBoard(host, kDir, 5, BoardFive());
    host.SetFile("PHRASES.TXT", "free\r\n");
  }
  // Each call replaces the control file but keeps the boards, the log and the state of the call
  // before, which lets a test look for leftovers between runs. An empty string in lines becomes an
  // empty line in the file.
  std::string Run(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    host.SetFile(state->controlFileName, text);
    // From here the count covers this run alone, which the -V test needs when it compares two runs
    // operation by operation.
    faults.ResetOperations();
    RunControlFile(*state);
    return host.Console();
  }
  // A log that was never created reads as "", the same as an empty one.
  std::string Log() const { return host.GetFile("TIDE.LOG").value_or(""); }
  // A pack is recognised by the header backup it leaves, so this answers false when the backups
  // were deleted afterwards. It takes one-digit boards only: 5 gives MD005.BAK.
  bool Packed(int board) const { return host.HasFile(std::string(kDir) + "MD00" + std::to_string(board) + ".BAK"); }

  // The order of these members matters: faults wraps host and state is built on faults, so each
  // must exist before the next and outlive it.
  FakeHost host;
  FaultInjectingHost faults{host};  // what the runner runs on
  std::unique_ptr<State> state = std::make_unique<State>(faults);
};

// The number in brackets changes with the cause: a file that is not there, a directory that is not
// there, or a wildcard in the name. An empty name means no control file and is passed over in
// silence.
TEST(ControlFileTest, AbsentControlFileIsReportedOnTheConsoleOnly) {
  struct Case {
    std::string name;
    std::string console;
  };
  const Case cases[] = {
      {"", ""},
      {"NIGHTLY.CTL", "Can't find Control File NIGHTLY.CTL (53)\n"},
      {"NOWHERE\\NIGHTLY.CTL", "Can't find Control File NOWHERE\\NIGHTLY.CTL (76)\n"},
      {"BAD*.CTL", "Can't find Control File BAD*.CTL (64)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlRun run;
    run.state->controlFileName = c.name;
    // Called directly because ControlRun::Run would create the very file that has to be absent.
    RunControlFile(*run.state);
    EXPECT_EQ(run.host.Console(), c.console);
    EXPECT_EQ(run.Log(), "");
    EXPECT_EQ(run.host.OpenFileCount(), 0);
  }
}

// A bad line is echoed on the console and in the log without a reason; the reason goes to standard
// error and into state->problems. The board must come through untouched.
TEST(ControlFileTest, BadLinesAreReportedAndSkippedWithTheReason) {
  struct BadLine {
    std::string line;
    std::string why;  // on standard error only
  };
  const std::string noBoard = " is not a board number";
  // Board words are rounded before the range check, ties to even: 639.5 becomes 640 and is
  // refused. A sign makes a board word no number at all, so -1 gets a different reason from 99999.
  // Arguments may carry a sign but must fit 16 bits, so 32768 is one too many.
  const BadLine lines[] = {
      {"", "the line is empty"},
      {"   ", "the line is empty"},
      {"5 C:\\MSGS\\", "a line needs a board number, a path and a command"},
      {"5 C:\\MSGS\\ Xyz", "unknown command 'Xyz'"},
      {"5 C:\\MSGS\\ 7up", "unknown command '7up'"},
      {"12 C:\\MSGS\\ Contents", "Contents needs a word after it"},
      {"5 C:\\MSGS\\ Switch", "Switch needs a word after it"},
      {"5 C:\\MSGS\\ Switch boss", "'boss' is neither SYSOP nor AKA"},
      {"5 C:\\MSGS\\ Kill", "Kill needs a word after it"},
      {"5 C:\\MSGS\\ Date_Delete", "Date_Delete needs a word after it"},
      {"5 C:\\MSGS\\ Truncate", "Truncate needs a word after it"},
      {"5 C:\\MSGS\\ From", "From needs a word after it"},
      {"5 C:\\MSGS\\ UserKill", "UserKill needs a word after it"},
      {"5 C:\\MSGS\\ Both", "Both needs a word after it"},
      {"640 C:\\MSGS\\ Pack", "board 640 is outside 0 to 639"},
      {"639.5 C:\\MSGS\\ Pack", "board 639.5 is outside 0 to 639"},
      {"-1 C:\\MSGS\\ Pack", "the board word '-1'" + noBoard},
      {"99999 C:\\MSGS\\ Pack", "board 99999 is outside 0 to 639"},
      {"0 C:\\MSGS\\ Pack 32768", "'32768' is outside -32768 to 32767"},
      {"5 C:\\MSGS\\ Truncate 40000", "'40000' is outside -32768 to 32767"},
      {"5 C:\\MSGS\\ Date_Delete -40000", "'-40000' is outside -32768 to 32767"},
      // A board word that is no number would read as 0 and pack every board.
      {"abc C:\\MSGS\\ Pack", "the board word 'abc'" + noBoard},
      {" ;12 C:\\MSGS\\ Pack", "the board word ';12'" + noBoard},
      {"+5 C:\\MSGS\\ Pack", "the board word '+5'" + noBoard},
      {".5 C:\\MSGS\\ Pack", "the board word '.5'" + noBoard},
      {"\xEF\xBB\xBF" "5 C:\\MSGS\\ Pack", "the board word '\xEF\xBB\xBF" "5'" + noBoard},
      // A number with letters after it is not read as its leading digits.
      {"2x C:\\MSGS\\ Pack", "the board word '2x'" + noBoard},
      {"5 C:\\MSGS\\ Truncate 1e9", "'1e9' is not a number"},
      {"5 C:\\MSGS\\ Date_Delete 30days", "'30days' is not a number"},
      {"0 C:\\MSGS\\ Pack 5x", "'5x' is not a number"},
      {"5 C:\\MSGS\\ Truncate ten", "'ten' is not a number"},
      {"5 C:\\MSGS\\ T soon", "'soon' is not a number"},
      {"5 C:\\MSGS\\ Date_Delete soon", "'soon' is not a number"},
      {"5 C:\\MSGS\\ Truncate 1.2.3", "'1.2.3' is not a number"},
      // Only the first letter counts.
      {"5 C:\\MSGS\\ Frobnicate", "'Frobnicate' reads as From, which needs a word after it"},
      {"5 C:\\MSGS\\ truncate", "truncate needs a word after it"},
  };
  for (const BadLine& bad : lines) {
    const std::string& line = bad.line;
    SCOPED_TRACE(line);
    ControlRun run;
    // A comment first: the bad line is line 2, and no byte-order mark opens the file.
    EXPECT_EQ(run.Run({";", line}), "Error in NIGHTLY.CTL Line:\n" + line + "\n");
    // The log ends its lines in CR LF where the console has a bare line feed.
    EXPECT_EQ(run.Log(), std::string(kLogStamp) + "Error in NIGHTLY.CTL Line:\r\n" + line + "\r\n");
    // A line of nothing but blanks is left off the standard error message, which then ends after
    // the reason. The console and the log still echo it.
    const std::string shown = line.find_first_not_of(' ') == std::string::npos ? "" : ": " + line;
    EXPECT_EQ(run.host.Errors(), "tidemark: error in NIGHTLY.CTL line 2: " + bad.why + shown + "\n");
    ASSERT_EQ(run.state->problems.size(), 1u);
    EXPECT_EQ(run.state->problems[0].reason, bad.why);
    EXPECT_EQ(testing::GetBoard(run.host, kDir, 5).headers, BoardFive().headers);
    // No backup means that no pack was even started, which unchanged headers alone would not show.
    EXPECT_FALSE(run.Packed(5));
  }
}

TEST(ControlFileTest, ErrorsOnStandardErrorNameTheLineByNumber) {
  ControlRun run;
  run.Run({"; nightly", "5 C:\\MSGS\\ Pack", "5 C:\\MSGS\\ Xyz", "", "5 C:\\MSGS\\ All", "x C:\\MSGS\\ All"});
  EXPECT_EQ(run.host.Errors(),
            "tidemark: error in NIGHTLY.CTL line 3: unknown command 'Xyz': 5 C:\\MSGS\\ Xyz\n"
            "tidemark: error in NIGHTLY.CTL line 4: the line is empty\n"
            "tidemark: error in NIGHTLY.CTL line 6: the board word 'x' is not a board number: x C:\\MSGS\\ All\n");
}

// Numbers that are numbers still reach the commands, which judge them.
TEST(ControlFileTest, SignedAndFractionalArgumentsAreNumbers) {
  ControlRun run;
  // Date_Delete comes first so that a console opening with the Trimming heading proves it showed
  // nothing.
  const std::string console = run.Run({"5 C:\\MSGS\\ Date_Delete -3", "5 C:\\MSGS\\ Truncate +2.5"});
  // Date_Delete takes -3 and does nothing with it; Truncate keeps 2.
  EXPECT_TRUE(console.starts_with("Trimming board #5 [C:\\MSGS\\] (3 msgs) to 2 msgs...")) << console;
  EXPECT_EQ(run.host.Errors(), "");
  EXPECT_EQ(run.Log(), "");
}

// The mark is skipped only at the very start of the file; on a later line it is part of the board
// word and makes the line bad, as the table of bad lines shows.
TEST(ControlFileTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  ControlRun run;
  // The literal is split in two because 5 is a hexadecimal digit: written together, \xBF5 would be
  // read as a single escape.
  run.host.SetFile("NIGHTLY.CTL", "\xEF\xBB\xBF" "5 C:\\MSGS\\ Pack\r\n");
  RunControlFile(*run.state);
  EXPECT_TRUE(run.Packed(5));
  EXPECT_EQ(run.host.Console(), "");
  EXPECT_EQ(run.host.Errors(), "");
}

TEST(ControlFileTest, BadLineEndingInSemicolonLeavesTheConsoleLineOpen) {
  ControlRun run;
  // The console drops the final semicolon together with the line end, so a second bad line is
  // needed to show its heading joined on. The log keeps the semicolon and ends the line.
  EXPECT_EQ(run.Run({"5 C:\\MSGS\\ Xyz;", "5 C:\\MSGS\\ Xyz"}),
            "Error in NIGHTLY.CTL Line:\n5 C:\\MSGS\\ XyzError in NIGHTLY.CTL Line:\n5 C:\\MSGS\\ Xyz\n");
  EXPECT_EQ(run.Log(), std::string(kLogStamp) + "Error in NIGHTLY.CTL Line:\r\n5 C:\\MSGS\\ Xyz;\r\n" + kLogStamp +
                           "Error in NIGHTLY.CTL Line:\r\n5 C:\\MSGS\\ Xyz\r\n");
}

// Each command shows its own heading first, which names its argument.
TEST(ControlFileTest, LettersRunTheirCommandsWithTheirArguments) {
  struct Case {
    std::vector<std::string> lines;
    std::string heading;  // "" : nothing at all is shown
  };
  // Words after the command are joined again with single blanks, and Kill takes seven at most: of
  // a to i, h and i are lost. The path keeps its case and gains a closing backslash if it has
  // none. From Jane Doe before UserKill Jim checks that no word of the earlier name is left behind
  // in the later one. Ties go to even for boards too: 4.5 is board 4 and 5.5 is board 6.
  const Case cases[] = {
      {{"5 C:\\MSGS Received"}, "Packing out received msgs on board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 c:\\msgs\\ rubbish now"}, "Packing out received msgs on board #5 [c:\\msgs\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ Kill for   sale"}, "Deleting all msgs with `for sale' in Subject Field\n"},
      {{"5 C:\\MSGS\\ k a b c d e f g h i"}, "Deleting all msgs with `a b c d e f g' in Subject Field\n"},
      {{"5 C:\\MSGS\\ From John   Smith"}, "Deleting all msgs from John Smith on board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ UserKill Jim Smith"}, "Deleting all msgs to Jim Smith on board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ both Jane Doe"}, "Deleting all msgs to or from Jane Doe on board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ From Jane Doe", "5 C:\\MSGS\\ UserKill Jim"}, "Deleting all msgs to Jim on board #5"},
      {{"5 C:\\MSGS\\ Switch sysop"}, "Switching msgs from/to SYSOP to alter-ego on board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ s Aka more"}, "Switching msgs from/to AKA to alter-ego on board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ All"}, "Addressing all msgs to `All' in Board #5 [C:\\MSGS\\] (3 msgs)...\n"},
      {{"5 C:\\MSGS\\ Truncate 2.5"}, "Trimming board #5 [C:\\MSGS\\] (3 msgs) to 2 msgs..."},
      {{"5 C:\\MSGS\\ tidy 1.5"}, "Trimming board #5 [C:\\MSGS\\] (3 msgs) to 2 msgs..."},
      {{"5 C:\\MSGS\\ Date_Delete 30"}, "Searching board #5 [C:\\MSGS\\] (3 msgs) for old msgs...\n"},
      {{"4.5 C:\\MSGS\\ All"}, "No Msgs in Board #4 [C:\\MSGS\\]\n"},
      {{"5.5 C:\\MSGS\\ All"}, "No Msgs in Board #6 [C:\\MSGS\\]\n"},
      {{"7 C:\\MSGS\\ Pack 99999"}, ""},  // word 4 is read only for board 0
      {{";5 C:\\MSGS\\ All", ";"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    ControlRun run;
    const std::string console = run.Run(c.lines);
    if (c.heading.empty()) {
      EXPECT_EQ(console, "");
    } else {
      // A search rather than a comparison, because the command's own output follows the heading
      // and earlier lines may have shown theirs before it.
      EXPECT_NE(console.find(c.heading), std::string::npos) << console;
    }
    EXPECT_EQ(run.Log(), "");
  }
}

// A tie goes to the even neighbour: 2.5 gives 2 and 0.5 gives 0, where rounding up would give 3
// and 1.
TEST(ControlFileTest, NumbersAreReadHalfToEven) {
  ControlRun run;
  const std::string console =
      run.Run({"5 C:\\MSGS\\ Truncate 2.5", "5 C:\\MSGS\\ Date_Delete 0.5", "9 C:\\MSGS\\ Truncate 3.5"});
  // 2.5 keeps 2 messages, not 3 (which would be within tolerances); 0.5 is 0 days, which searches nothing.
  EXPECT_TRUE(console.starts_with("Trimming board #5 [C:\\MSGS\\] (3 msgs) to 2 msgs...")) << console;
  EXPECT_EQ(console.find("Searching"), std::string::npos) << console;
  // 3.5 is a number too: the last line runs, on board 9 (which is not there).
  EXPECT_TRUE(console.ends_with("No Msgs in Board #9\n")) << console;
}

TEST(ControlFileTest, PackLinesPackOneBoardOrAll) {
  struct Case {
    std::string line;
    std::string console;  // how the console begins
    // The last board of a pack-all pass, or 0 for a line that packs a single board.
    int16_t highest;
  };
  const Case cases[] = {
      {"5 C:\\MSGS Pack", "", 0},
      {"5 C:\\MSGS\\ p", "", 0},
      {"5 C:\\MSGS\\ purge", "", 0},
      {"0 C:\\MSGS\\ Pack 200", "Packing msg bases #1-#200 [C:\\MSGS\\]...5", 200},
      {"0 C:\\MSGS\\ Pack", "Packing msg bases #1-#639 [C:\\MSGS\\]...5", 639},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ControlRun run;
    run.state->deleteBackups = 1;  // honoured by the pack-all pass only
    const std::string console = run.Run({c.line});
    EXPECT_EQ(console.substr(0, c.console.size()), c.console);
    // With deleteBackups set, the backup survives a single-board pack and is gone after a pack of
    // all boards.
    EXPECT_EQ(run.Packed(5), c.highest == 0);
    // Board 5 has no deleted message, so a pack must rebuild the same texts.
    EXPECT_EQ(testing::GetBoard(run.host, kDir, 5).texts, BoardFive().texts);
  }
}

TEST(ControlFileTest, ContentsDropsMessagesWithAPhraseAndKeepsTheBackups) {
  ControlRun run;
  run.state->deleteBackups = 1;
  EXPECT_EQ(run.Run({"5 C:\\MSGS\\ Contents phrases.txt"}), "");
  EXPECT_EQ(testing::SplitHeaders(testing::GetBoard(run.host, kDir, 5).headers).size(), 1u);
  EXPECT_TRUE(run.Packed(5));
  // The next pack of the run filters by no phrase.
  run.host.RemoveFileNow("PHRASES.TXT");
  // The first run cut the board to one message, so it is put back whole. The state is the same as
  // before, and phrases left in it would make the Pack line drop messages again.
  testing::PutBoard(run.host, kDir, 5, BoardFive());
  run.Run({"5 C:\\MSGS\\ Contents phrases.txt", "5 C:\\MSGS\\ Pack"});
  EXPECT_EQ(testing::GetBoard(run.host, kDir, 5).headers.size(), BoardFive().headers.size());
}

// With -V a pack first reads the board for a deleted message; commands
// marked "off" must run exactly as without -V, Pack must not.
TEST(ControlFileTest, VerifyIsOffOnlyForTheCommandsThatSaySo) {
  struct Case {
    std::string line;
    // True where -V changes the outcome: board 5 has no deleted message, so a verified Pack finds
    // nothing to do and leaves no backup.
    bool verifyMatters;
  };
  const Case cases[] = {
      {"5 C:\\MSGS\\ Received", false},          {"5 C:\\MSGS\\ Date_Delete 30", false},
      {"5 C:\\MSGS\\ Truncate 1", false},        {"5 C:\\MSGS\\ UserKill Jim Smith", false},
      {"5 C:\\MSGS\\ From John Smith", false},   {"5 C:\\MSGS\\ Both Jane Doe", false},
      {"5 C:\\MSGS\\ Kill sale", false},         {"5 C:\\MSGS\\ Contents PHRASES.TXT", false},
      {"5 C:\\MSGS\\ Pack", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ControlRun plain(0);
    ControlRun verifying(1);
    plain.Run({c.line});
    verifying.Run({c.line});
    EXPECT_TRUE(plain.Packed(5));
    EXPECT_EQ(verifying.Packed(5), !c.verifyMatters);
    // Equal counts show that the command did not even make the reads of the check.
    EXPECT_EQ(plain.faults.Operations() == verifying.faults.Operations(), !c.verifyMatters);
    // A command that runs without the check must leave the setting as it found it, or later Pack
    // lines would lose it.
    EXPECT_EQ(verifying.state->verifyBeforePack, 1);
    EXPECT_EQ(plain.state->verifyBeforePack, 0);
  }
}

// With no phrase file Contents ends early, and the setting must hold on that path too. The Pack
// line proves it: still verifying, it finds no deleted message and makes no backup.
TEST(ControlFileTest, VerifyStaysOnAfterContentsWithoutPhraseFile) {
  ControlRun run(1);
  run.Run({"5 C:\\MSGS\\ Contents NOFILE.TXT", "5 C:\\MSGS\\ Contents NOFILE.TXT", "5 C:\\MSGS\\ Pack"});
  EXPECT_EQ(run.host.Console(), "");
  EXPECT_FALSE(run.Packed(5));
  EXPECT_EQ(run.state->verifyBeforePack, 1);
}

// A phrase is always 18 characters: longer lines are cut, shorter ones filled with blanks, and
// case and leading blanks stay. Empty lines are dropped and take no place in the count.
TEST(ControlFileTest, LoadPhrasesTakesEighteenCharactersOfUpTo3640Lines) {
  FakeHost host;
  auto state = std::make_unique<State>(host);
  std::string text = "\r\nabcdefghijklmnopqrstuvwxyz0123\r\n  MiXed \r\n\r\n";
  // Two phrases come before these, so starting at 3 makes the text of phrase k read p followed by
  // k. That gives 5000 phrases, of which the first 3640 are kept.
  for (int i = 3; i <= 5000; ++i) text += "p" + std::to_string(i) + "\r\n";
  host.SetFile("LISTS\\PHRASES.TXT", text);
  const std::optional<std::vector<Phrase>> phrases = LoadPhrases(*state, 0, "", "LISTS\\PHRASES.TXT");
  ASSERT_TRUE(phrases);
  ASSERT_EQ(phrases->size(), 3640u);
  auto phrase = [&](std::size_t k) { return std::string((*phrases)[k - 1].begin(), (*phrases)[k - 1].end()); };
  EXPECT_EQ(phrase(1), "abcdefghijklmnopqr");
  EXPECT_EQ(phrase(2), "  MiXed           ");
  EXPECT_EQ(phrase(3), "p3                ");
  EXPECT_EQ(phrase(3640), "p3640             ");
  EXPECT_EQ(host.OpenFileCount(), 0);

  // A missing file gives no value at all, which callers can tell from a list without phrases.
  EXPECT_FALSE(LoadPhrases(*state, 0, "", "LISTS\\MISSING.TXT"));
  EXPECT_EQ(host.Console(), "");
}

}  // namespace
}  // namespace tidemark
