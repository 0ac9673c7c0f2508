// Installing into a fresh prefix gives a program that runs the installed
// nightly example, as an operator would set it up from the documentation.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/msg_header.h"
#include "tests/packaging/shell_command.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

namespace fs = std::filesystem;

// Relative to the install prefix and ending in a slash, so a bare file name can be appended
// directly.
const char* const kDocDir = "share/doc/tidemark/";
// The drive path every line of the example control file names; the test maps
// drive C: onto the work directory.
const char* const kExampleBoardPath = "C:\\MSGS\\";

// Holds the first three words of a control line; whatever follows the command word is not kept. If
// the first word is not a number, board reads as 0 and the other two stay empty.
struct ControlLine {
  int board = 0;
  std::string path;
  std::string command;
};

// A line of blanks only is not skipped: it yields an entry with an empty path, which the test's
// path check then rejects.
std::vector<ControlLine> CommandLines(const std::string& controlFile) {
  std::vector<ControlLine> lines;
  std::istringstream in(controlFile);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    ControlLine parsed;
    words >> parsed.board >> parsed.path >> parsed.command;
    lines.push_back(parsed);
  }
  return lines;
}

// tm_mon counts from 0, hence the + 1; tm_year counts from 1900, so 2026 is stored as 126 and
// becomes 26.
PackedDate Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return PackedDate{static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(local.tm_mday),
                    static_cast<uint8_t>(local.tm_year % 100)};
}

// Keeps the last three digits of the padded number: board 7 gives "007" and board 12 goes from
// "0012" to "012". A number above 999 would lose its leading digits.
std::string BoardFile(const char* kind, int board) {
  std::string digits = "00" + std::to_string(board);
  return std::string("MSGS/") + kind + "." + digits.substr(digits.size() - 3);
}

TestMessage Message(const char* from, const char* to, const char* subject, PackedDate date, uint8_t flags,
                    const char* text) {
  TestMessage message;
  message.from = from;
  message.to = to;
  message.subject = subject;
  message.date = date;
  message.flags = flags;
  message.text = text;
  return message;
}

// One old message, one received one, one private one: something for most commands to do.
BoardImage ExampleBoard() {
  // Taken at run time so that two of the messages are current on whatever day the test runs, while
  // the first keeps its fixed date and only grows older.
  PackedDate today = Today();
  return BuildBoard({
      Message("Jim Smith", "All", "Welcome", {1, 2, 20}, 0, "Hello all."),
      Message("Spam Sender", "Old Account", "FOR SALE: modem", today, FlagReceived, "make money fast"),
      Message("Former Member", "Night Owl", "Thanks", today, FlagPrivate, "See you."),
  });
}

TEST(Install, InstalledProgramRunsTheInstalledNightlyExample) {
  TempDir prefix;
  TempDir capture;
  // An assertion rather than an expectation, since everything below reads the installed files.
  // Both output streams are captured, so a failed install shows its own messages.
  ASSERT_EQ(RunShell(ShellQuoted(TIDEMARK_CMAKE_COMMAND) + " --install " + ShellQuoted(TIDEMARK_BUILD_DIR) +
                     " --prefix " + ShellQuoted(prefix.path()) + " >" + ShellQuoted(capture / "install") + " 2>&1"),
            0)
      << capture.Read("install");
  for (const char* file : {"bin/tidemark", "share/man/man1/tidemark.1"}) {
    EXPECT_TRUE(prefix.Exists(file)) << file;
  }
  for (const char* example : {"nightly.ctl", "LUMAPARM.LUM.sketch", "phrases.txt", "crontab"}) {
    EXPECT_TRUE(prefix.Exists(std::string(kDocDir) + example)) << example;
  }

  // The operator's bulletin-board directory, set up from the installed examples.
  TempDir bbs;
  // The same string is written for the program and parsed below, so the boards built are exactly
  // those the run will be told about.
  std::string controlFile = prefix.Read(std::string(kDocDir) + "nightly.ctl");
  bbs.Write("LUMAPARM.LUM", prefix.Read(std::string(kDocDir) + "LUMAPARM.LUM.sketch"));
  bbs.Write("nightly.ctl", controlFile);
  bbs.Write("phrases.txt", prefix.Read(std::string(kDocDir) + "phrases.txt"));
  fs::create_directories(bbs / "LOGS");  // the log directory line 1 of the sketch names
  std::set<int> boards;
  int receivedBoard = 0;
  for (const ControlLine& line : CommandLines(controlFile)) {
    // BoardFile puts the boards under MSGS in the work directory, so a line with another path
    // would send the program to a place the test never fills.
    ASSERT_EQ(line.path, kExampleBoardPath) << "board " << line.board;
    // Several lines may name one board; the set builds it once. Board 0 gets no files.
    if (line.board != 0) boards.insert(line.board);
    if (line.command == "Received") receivedBoard = line.board;
  }
  // Without a Received line the last check would look at board 0, which is never built.
  ASSERT_NE(receivedBoard, 0);
  for (int board : boards) {
    BoardImage image = ExampleBoard();
    bbs.Write(BoardFile("MData", board), image.headers);
    bbs.Write(BoardFile("MBase", board), image.texts);
  }

  // The control file is named relative to the work directory, hence the cd. The two streams go to
  // separate files outside that directory, because standard error must stay empty while standard
  // output is searched.
  int status = RunShell("cd " + ShellQuoted(bbs.path()) + " && NO_COLOR=1 TIDEMARK_DRIVE_C=" +
                        ShellQuoted(bbs.path()) + " " + ShellQuoted(prefix / "bin/tidemark") +
                        " -B -Fnightly.ctl </dev/null >" + ShellQuoted(capture / "out") + " 2>" +
                        ShellQuoted(capture / "err"));
  std::string out = capture.Read("out");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("-=-=TIDEMARK v1.6=-=-"), std::string::npos) << out;
  EXPECT_NE(out.find("Run Time: "), std::string::npos) << out;
  EXPECT_EQ(capture.Read("err"), "");
  // The example is well formed and names only boards that exist.
  for (const char* trouble : {"Error in ", "Can't find Control File ", "No Msgs in Board #", "Fatal Error #"}) {
    EXPECT_EQ(out.find(trouble), std::string::npos) << trouble << " in:\n" << out;
  }
  // Each board began with three messages, one of them flagged received. Two must remain, and the
  // flag check shows that the right one went.
  std::vector<MsgHeader> left = SplitHeaders(bbs.Read(BoardFile("MData", receivedBoard)));
  EXPECT_EQ(left.size(), 2u);
  for (const MsgHeader& header : left) {
    EXPECT_EQ(header.bytes[MsgHeader::kFlagsOffset] & FlagReceived, 0);
  }
}

}  // namespace
}  // namespace tidemark::testing
