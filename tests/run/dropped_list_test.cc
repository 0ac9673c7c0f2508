// --list after a real run of each deletion command: every message listed is
// gone from the board, every message gone is listed, each with its reason; a
// dry run lists exactly what the real run then deletes; header fields that
// would drive a terminal are shown in a visible form.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "run/program_flow.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "tests/support/fake_host.h"

namespace tidemark::testing {
namespace {

struct ListCase {
  const char* name;
  std::string commandLine;
  std::string control;  // RUN.CTL, lines ending in CR LF
  // Old message number on board 5 to the reason the list gives.
  std::map<int, std::string> expected;
};

// Board 5 (the nightly fixture): 1 Welcome, 2 FOR SALE modem (received),
// 3 Re: Welcome (deleted), 4 Door games, 5 Meeting (a bargain), 6 Help (received).
const ListCase kListCases[] = {
    {"Pack", "-FRUN.CTL", "5 MSGS\\ Pack\r\n", {{3, "deleted by a user"}}},
    {"PackAll", "-A -PMSGS", "", {{3, "deleted by a user"}}},
    {"Contents", "-FRUN.CTL", "5 MSGS\\ Contents PHRASES.TXT\r\n", {{3, "deleted by a user"}, {5, "phrase"}}},
    {"Truncate", "-FRUN.CTL", "5 MSGS\\ Truncate 3\r\n",
     {{1, "beyond the count kept"}, {2, "beyond the count kept"}, {3, "deleted by a user"}}},
    {"DateDelete", "-FRUN.CTL", "5 MSGS\\ Date_Delete 30\r\n",
     {{1, "older than 30 days"}, {2, "older than 30 days"}, {3, "deleted by a user"}}},
    {"Received", "-FRUN.CTL", "5 MSGS\\ Received\r\n",
     {{2, "received"}, {3, "deleted by a user"}, {6, "received"}}},
    {"Kill", "-FRUN.CTL", "5 MSGS\\ Kill Welcome\r\n", {{1, "subject match"}, {3, "deleted by a user"}}},
    {"From", "-FRUN.CTL", "5 MSGS\\ From Bob Poster\r\n",
     {{2, "from/to a user"}, {3, "deleted by a user"}, {5, "from/to a user"}}},
    {"UserKill", "-FRUN.CTL", "5 MSGS\\ UserKill Jim Smith\r\n", {{3, "deleted by a user"}}},
    {"Both", "-FRUN.CTL", "5 MSGS\\ Both Night Owl\r\n",
     {{3, "deleted by a user"}, {4, "from/to a user"}, {6, "from/to a user"}}},
};

void PutWorld(FakeHost& host, const ListCase& c, const std::vector<TestMessage>& messages) {
  host.SetFile("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG"));
  host.SetFile("RUN.CTL", c.control);
  host.SetFile("PHRASES.TXT", "bargain\r\n");
  PutBoard(host, "MSGS\\", 5, BuildBoard(messages));
}

// A message as the list names it: date, from, to and subject.
std::string Identity(const MsgHeader& header) {
  const PackedDate date = header.date();
  return std::to_string(date.month) + "/" + std::to_string(date.day) + "/" + std::to_string(date.year) + " " +
         std::string(TrimTrailingBlanks(header.fromName())) + "|" + std::string(TrimTrailingBlanks(header.toName())) +
         "|" + std::string(TrimTrailingBlanks(header.subject()));
}

struct ListedMessage {
  int board;
  int number;
  std::string identity;  // as Identity gives it
  std::string why;
};

// The list's lines, read back: numbers, the date, three quoted fields, the reason.
std::vector<ListedMessage> ReadList(const std::string& console) {
  static const std::regex line(
      R"re(^ *(\d+)  (\S*) +(\d+)  (\d{4})-(\d\d)-(\d\d)  "([^"]*)" +"([^"]*)" +"([^"]*)" +(.+)$)re");
  std::vector<ListedMessage> listed;
  std::size_t heading = console.find("Board  Path");
  if (heading == std::string::npos) return listed;
  std::size_t at = console.find('\n', heading) + 1;
  for (std::size_t end; (end = console.find('\n', at)) != std::string::npos; at = end + 1) {
    std::smatch match;
    const std::string text = console.substr(at, end - at);
    if (!std::regex_match(text, match, line)) break;
    const int year = std::stoi(match[4]) % 100;
    listed.push_back({std::stoi(match[1]), std::stoi(match[3]),
                      std::to_string(std::stoi(match[5])) + "/" + std::to_string(std::stoi(match[6])) + "/" +
                          std::to_string(year) + " " + match[7].str() + "|" + match[8].str() + "|" + match[9].str(),
                      match[10]});
  }
  return listed;
}

class DroppedListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(DroppedListTest, ListsEveryMessageTheRunDeletedAndNoOther) {
  const ListCase& c = GetParam();
  FakeHost host;
  PutWorld(host, c, NightlyBoardFive());
  const std::vector<MsgHeader> before = SplitHeaders(GetBoard(host, "MSGS\\", 5).headers);
  ASSERT_EQ(RunProgram(host, c.commandLine, {.list = true}), exit_status::kDone);

  std::multiset<std::string> gone;
  for (const MsgHeader& header : before) gone.insert(Identity(header));
  for (const MsgHeader& header : SplitHeaders(GetBoard(host, "MSGS\\", 5).headers)) {
    ASSERT_TRUE(gone.count(Identity(header))) << Identity(header);
    gone.erase(gone.find(Identity(header)));
  }
  std::multiset<std::string> listedIdentities;
  std::map<int, std::string> reasons;
  for (const ListedMessage& message : ReadList(host.Console())) {
    EXPECT_EQ(message.board, 5);
    ASSERT_GE(message.number, 1);
    ASSERT_LE(message.number, static_cast<int>(before.size()));
    // The number is the message's before the pack.
    EXPECT_EQ(message.identity, Identity(before[static_cast<std::size_t>(message.number - 1)]));
    listedIdentities.insert(message.identity);
    reasons[message.number] = message.why;
  }
  EXPECT_EQ(listedIdentities, gone);
  EXPECT_EQ(reasons, c.expected);
}

TEST_P(DroppedListTest, ADryRunListsWhatTheRealRunDeletes) {
  const ListCase& c = GetParam();
  FakeHost real;
  PutWorld(real, c, NightlyBoardFive());
  FakeHost dry = real;
  ASSERT_EQ(RunProgram(real, c.commandLine, {.list = true}), exit_status::kDone);
  ASSERT_EQ(RunProgram(dry, c.commandLine, {.dryRun = true, .list = true}), exit_status::kDone);
  const std::string realList = real.Console().substr(real.Console().find("Board  Path"));
  EXPECT_EQ(dry.Console().substr(dry.Console().find("Board  Path")), realList + "Dry run: nothing was changed.\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, DroppedListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DroppedListRunTest, ADamagedMessageThePackDropsIsListed) {
  FakeHost host;
  std::vector<TestMessage> messages = NightlyBoardFive();
  messages[5].textLength = 3000;  // the last: nothing bounds it
  PutWorld(host, kListCases[0], messages);
  // A message dropped is a problem of the night.
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL", {.list = true}), exit_status::kProblems);
  const std::vector<ListedMessage> listed = ReadList(host.Console());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].number, 6);
  EXPECT_EQ(listed[1].why, "damaged beyond recall");
}

TEST(DroppedListRunTest, ABoardLeftAsItIsListsNothing) {
  FakeHost host;
  PutWorld(host, kListCases[0], NightlyBoardFive());
  host.SetReadOnly("MSGS\\", true);
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL", {.list = true}), exit_status::kProblems);
  EXPECT_EQ(host.Console().find("Board  Path"), std::string::npos) << host.Console();
}

// Users write the header fields: an escape sequence there must reach the terminal as text.
TEST(DroppedListRunTest, HostileHeaderFieldsAreShownNotSent) {
  FakeHost host;
  std::vector<TestMessage> messages = NightlyBoardFive();
  messages[0].subject = "Welcome\x1b]0;owned\x07\x1b[2J\r\x9b" "5m";
  messages[0].from = "Jim \"the\" \\Smith\t\x7f";
  messages[0].to = std::string("A\0l\x08l", 5);
  PutWorld(host, kListCases[0], messages);
  host.SetFile("RUN.CTL", "5 MSGS\\ Kill Welcome\r\n");
  ASSERT_EQ(RunProgram(host, "-Q -FRUN.CTL", {.list = true}), exit_status::kDone);
  const std::string& out = host.Console();
  for (char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 32 && byte < 127)) << "raw byte " << static_cast<int>(byte);
  }
  EXPECT_NE(out.find(R"("Jim \"the\" \\Smith\x09\x7F"  "A\x00l\x08l"  "Welcome\x1B]0;owned\x07\x1B[2J\x0D\x9B5m")"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace tidemark::testing
