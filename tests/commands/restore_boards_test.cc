// Putting a board back: a pack by each deletion command, then the board
// system at work (or not), then --restore. The board must come back byte for
// byte as it was before the command, with what the board system did since;
// the pointers of users who did not read since as they were; and a restore
// that cannot be exact must change nothing.
#include "commands/restore_boards.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run/program_flow.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "tests/support/fake_host.h"

namespace tidemark::testing {
namespace {

constexpr char kBoardDir[] = "MSGS\\";
constexpr int kRestored = 5;

struct Layout {
  const char* name;
  std::size_t recordLength;
};
constexpr Layout kLayouts[] = {{"LUMAUser.Log", 559}, {"FernUser.Log", 1411}};

// Pointers at every message of board 5, before the first, beyond the last, and negative.
constexpr int16_t kPointers[] = {0, 1, 2, 3, 4, 5, 6, 9, -2};

RunOptions Restoring(int16_t board) {
  RunOptions options;
  options.restore = RestoreTarget{false, board};
  return options;
}

std::string Path(std::string_view name) { return std::string(kBoardDir) + std::string(name); }

void SetUpWorld(FakeHost& host, const Layout& layout, const std::string& controlLine) {
  host.SetFile("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG", "Night Owl", "Jim Smith"));
  host.SetFile("RUN.CTL", controlLine + "\r\n");
  host.SetFile("PHRASES.TXT", "bargain\r\n");
  PutBoard(host, kBoardDir, kRestored, BuildBoard(NightlyBoardFive()));
  PutBoard(host, kBoardDir, 7, BuildBoard({Message("A", "B", "One", {12, 1, 26}, 1, "one")}));
  std::string users;
  for (int16_t pointer : kPointers) users += UserRecord(layout.recordLength, {{kRestored, pointer}, {7, 1}});
  host.SetFile(Path(layout.name), users);
}

// What the board system does between the pack and the restore.
enum class Between { kNothing, kPost, kFlag };

// Posts as the board system does: the text at the end of the text file, then a header pointing at it.
void Post(FakeHost& host, BoardImage& expected) {
  const TestMessage message = Message("Late Poster", "All", "Posted since", {12, 30, 26}, 0, "Posted after the pack.\r\n");
  BoardImage live = GetBoard(host, kBoardDir, kRestored);
  const MsgHeader header = MakeHeader(message, 7, static_cast<int32_t>(live.texts.size() + 1));
  PutBoard(host, kBoardDir, kRestored,
           {live.headers + std::string(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize),
            live.texts + message.text});
  // Restored, its text follows the former texts.
  const MsgHeader moved = MakeHeader(message, 7, static_cast<int32_t>(expected.texts.size() + 1));
  expected.headers += std::string(reinterpret_cast<const char*>(moved.bytes.data()), kHeaderSize);
  expected.texts += message.text;
}

// Sets the received flag of the first surviving message in place, as reading it does.
void FlagFirstSurvivor(FakeHost& host, BoardImage& expected) {
  BoardImage live = GetBoard(host, kBoardDir, kRestored);
  std::vector<MsgHeader> headers = SplitHeaders(live.headers);
  ASSERT_FALSE(headers.empty());
  headers[0].SetFlag(FlagReceived | 0x40);
  host.SetFile(HeaderPath(kBoardDir, kRestored), JoinHeaders(headers));
  std::vector<MsgHeader> former = SplitHeaders(expected.headers);
  for (MsgHeader& header : former) {
    if (header.subject() == headers[0].subject()) header.SetFlag(FlagReceived | 0x40);
  }
  expected.headers = JoinHeaders(former);
}

struct Case {
  std::string name;
  std::string controlLine;
  Between between;
  Layout layout;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RestoreTable : public ::testing::TestWithParam<Case> {};

TEST_P(RestoreTable, PutsTheBoardBackWithWhatCameSince) {
  const Case& c = GetParam();
  FakeHost host;
  SetUpWorld(host, c.layout, c.controlLine);
  BoardImage expected = GetBoard(host, kBoardDir, kRestored);
  const std::string usersBefore = *host.GetFile(Path(c.layout.name));
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL"), 0) << host.Console();
  const BoardImage packed = GetBoard(host, kBoardDir, kRestored);
  ASSERT_LT(packed.headers.size(), expected.headers.size()) << "the command deleted nothing";
  ASSERT_TRUE(host.HasFile(Path("MU005.BAK")));

  if (c.between == Between::kPost) Post(host, expected);
  if (c.between == Between::kFlag) FlagFirstSurvivor(host, expected);
  const BoardImage live = GetBoard(host, kBoardDir, kRestored);
  const std::string usersPacked = *host.GetFile(Path(c.layout.name));
  host.ClearConsole();

  ASSERT_EQ(RunProgram(host, "-PMSGS\\", Restoring(kRestored)), 0) << host.Console() << host.Errors();
  const BoardImage restored = GetBoard(host, kBoardDir, kRestored);
  EXPECT_TRUE(restored.headers == expected.headers) << "header file not as before the command";
  EXPECT_EQ(restored.texts, expected.texts);
  // Nobody read since: every pointer is back byte for byte, other boards' entries included.
  EXPECT_TRUE(*host.GetFile(Path(c.layout.name)) == usersBefore) << "pointers not put back";
  EXPECT_EQ(host.Errors(), "");
  EXPECT_NE(host.Console().find("Board #5 [MSGS\\]: restored ("), std::string::npos) << host.Console();

  // The packed files are the backups now, with their own record: undone, the board is as it was packed.
  EXPECT_EQ(*host.GetFile(Path("MD005.BAK")), live.headers);
  EXPECT_EQ(*host.GetFile(Path("MB005.BAK")), live.texts);
  ASSERT_EQ(RunProgram(host, "-PMSGS\\", Restoring(kRestored)), 0) << host.Console() << host.Errors();
  const BoardImage undone = GetBoard(host, kBoardDir, kRestored);
  EXPECT_TRUE(undone.headers == live.headers) << "undoing the restore did not give the packed board back";
  EXPECT_EQ(undone.texts, live.texts);
  EXPECT_TRUE(*host.GetFile(Path(c.layout.name)) == usersPacked) << "undoing the restore did not give the pointers back";
}

std::vector<Case> Cases() {
  const std::pair<const char*, std::string> commands[] = {
      {"Pack", "5 MSGS\\ Pack"},
      {"Kill", "5 MSGS\\ Kill Welcome"},
      {"Received", "5 MSGS\\ Received"},
      {"From", "5 MSGS\\ From Bob Poster"},
      {"UserKill", "5 MSGS\\ UserKill Jim Smith"},
      {"Both", "5 MSGS\\ Both Ann Reader"},
      {"Truncate", "5 MSGS\\ Truncate 3"},
      {"DateDelete", "5 MSGS\\ Date_Delete 30"},
      {"Contents", "5 MSGS\\ Contents PHRASES.TXT"},
  };
  const std::pair<const char*, Between> betweens[] = {
      {"Nothing", Between::kNothing}, {"Post", Between::kPost}, {"Flag", Between::kFlag}};
  std::vector<Case> cases;
  for (const auto& [command, line] : commands) {
    for (const auto& [what, between] : betweens) {
      for (const Layout& layout : kLayouts) {
        cases.push_back({std::string(command) + what + (layout.recordLength == 559 ? "Luma" : "Fern"), line, between,
                         layout});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, RestoreTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tidemark::testing
