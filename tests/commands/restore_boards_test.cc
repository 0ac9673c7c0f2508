// Putting a board back: a pack by each deletion command, then the board
// system at work (or not), then --restore. The board must come back byte for
// byte as it was before the command, with what the board system did since;
// the pointers of users who did not read since as they were; and a restore
// that cannot be exact must change nothing.
#include "commands/restore_boards.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/overlay_file_system.h"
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

// A user who read on after the pack gets the former number of the message
// read; users added since are mapped the same way; 0 and negative stay.
TEST(RestorePointers, ReadersSinceFollowTheirMessages) {
  FakeHost host;
  const Layout& layout = kLayouts[0];
  SetUpWorld(host, layout, "5 MSGS\\ Kill Welcome");
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL"), 0) << host.Console();
  // Kill took record 1; record 3 was deleted before: records 2, 4, 5, 6 are now 1 to 4.
  BoardImage expected = GetBoard(host, kBoardDir, kRestored);
  Post(host, expected);
  std::string users = *host.GetFile(Path(layout.name));
  auto setPointer = [&](int user, int16_t pointer) {
    const std::size_t at = (user - 1) * layout.recordLength + 131 + 2 * kRestored;
    users[at] = static_cast<char>(pointer & 0xFF);
    users[at + 1] = static_cast<char>((pointer >> 8) & 0xFF);
  };
  // Users 1 to 9 had 0, 1, 2, 3, 4, 5, 6, 9, -2; the pack made them 0, 0, 1, 1, 2, 3, 4, 4, -2.
  setPointer(2, 2);   // read on to former 4
  setPointer(3, 5);   // read the post, which follows the six former messages
  setPointer(4, 0);   // reset by the sysop
  setPointer(9, 3);   // from -2 to former 5
  users += UserRecord(layout.recordLength, {{kRestored, 4}});   // a new user, at former 6
  users += UserRecord(layout.recordLength, {{kRestored, 40}});  // beyond the last: read everything
  host.SetFile(Path(layout.name), users);

  ASSERT_EQ(RunProgram(host, "-PMSGS\\", Restoring(kRestored)), 0) << host.Console() << host.Errors();
  const std::string now = *host.GetFile(Path(layout.name));
  std::vector<int16_t> pointers;
  for (int user = 1; user <= 11; ++user) pointers.push_back(LastReadOf(now, layout.recordLength, user, kRestored));
  EXPECT_EQ(pointers, (std::vector<int16_t>{0, 4, 7, 0, 4, 5, 6, 9, 5, 6, 7}));
  for (int user = 1; user <= 11; ++user) EXPECT_EQ(LastReadOf(now, layout.recordLength, user, 7), user <= 9 ? 1 : 0);
}

// What a restore refuses, and that the refusal leaves every file of the board directory as it was.
struct Refusal {
  const char* name;
  std::function<void(FakeHost&)> spoil;
  std::string line;  // after "Board #5 [MSGS\]: not restored: "
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RestoreRefusal : public ::testing::TestWithParam<Refusal> {};

std::map<std::string, std::string> Files(const FakeHost& host) {
  std::map<std::string, std::string> files;
  for (const std::string& name : host.FilesIn("MSGS")) files[name] = *host.GetFile(Path(name));
  return files;
}

TEST_P(RestoreRefusal, ChangesNothing) {
  FakeHost host;
  SetUpWorld(host, kLayouts[0], "5 MSGS\\ Kill Welcome");
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL"), 0) << host.Console();
  GetParam().spoil(host);
  const auto before = Files(host);
  host.ClearConsole();

  EXPECT_EQ(RunProgram(host, "-PMSGS\\", Restoring(kRestored)), 1);
  const std::string line = "Board #5 [MSGS\\]: not restored: " + GetParam().line;
  EXPECT_EQ(host.Errors(), "tidemark: " + line + "\n");
  EXPECT_NE(host.Console().find(line + "\n"), std::string::npos) << host.Console();
  EXPECT_NE(host.GetFile("TIDEMARK.LOG")->find(line), std::string::npos);
  EXPECT_TRUE(Files(host) == before) << "a refused restore changed the board directory";
  EXPECT_EQ(host.OpenFileCount(), 0);
}

void Truncated(FakeHost& host, const std::string& name, std::size_t by) {
  const std::string bytes = *host.GetFile(Path(name));
  host.SetFile(Path(name), bytes.substr(0, bytes.size() - by));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RestoreRefusal,
    ::testing::Values(
        Refusal{"NoRecord", [](FakeHost& host) { host.RemoveFileNow(Path("MU005.BAK")); },
                "no undo record MU005.BAK (a pack keeps one only in a run without -B)"},
        Refusal{"DamagedRecord",
                [](FakeHost& host) {
                  std::string record = *host.GetFile(Path("MU005.BAK"));
                  record[record.size() / 2] ^= 0x20;
                  host.SetFile(Path("MU005.BAK"), record);
                },
                "its undo record MU005.BAK is damaged"},
        Refusal{"RecordOfAnOlderPack",
                [](FakeHost& host) {
                  const std::string older = *host.GetFile(Path("MU005.BAK"));
                  host.SetFile("AGAIN.CTL", "5 MSGS\\ Pack\r\n");
                  ASSERT_EQ(RunProgram(host, "-FAGAIN.CTL"), 0);
                  host.SetFile(Path("MU005.BAK"), older);
                },
                "its undo record is of an older pack than its backups"},
        Refusal{"BackupGone", [](FakeHost& host) { host.RemoveFileNow(Path("MB005.BAK")); }, "MB005.BAK is missing"},
        Refusal{"HeaderFileShorter", [](FakeHost& host) { Truncated(host, "MDATA.005", kHeaderSize); },
                "MData.005 is shorter than its last pack left it (531 bytes, then 708)"},
        Refusal{"TextChangedInPlace",
                [](FakeHost& host) {
                  std::string texts = *host.GetFile(Path("MBASE.005"));
                  texts[0] = 'X';
                  host.SetFile(Path("MBASE.005"), texts);
                },
                "the text of msg #1 was changed since its last pack"},
        Refusal{"UserGone", [](FakeHost& host) { Truncated(host, "LUMAUSER.LOG", 559); },
                "LUMAUser.Log holds fewer users than at its last pack"},
        Refusal{"PostPointsOutside",
                [](FakeHost& host) {
                  BoardImage ignored;
                  Post(host, ignored);
                  Truncated(host, "MBASE.005", 3);
                },
                "msg #5, added since its last pack, points outside its text file"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// --restore=all puts back every board that has a record, in one batch.
TEST(RestoreAll, PutsBackEveryBoardWithARecord) {
  FakeHost host;
  SetUpWorld(host, kLayouts[1], "5 MSGS\\ Kill Welcome\r\n7 MSGS\\ Pack");
  const BoardImage five = GetBoard(host, kBoardDir, 5);
  const BoardImage seven = GetBoard(host, kBoardDir, 7);
  const std::string users = *host.GetFile(Path(kLayouts[1].name));
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL"), 0) << host.Console();
  ASSERT_NE(GetBoard(host, kBoardDir, 7).headers, seven.headers);

  RunOptions all;
  all.restore = RestoreTarget{true, 0};
  ASSERT_EQ(RunProgram(host, "-PMSGS\\", all), 0) << host.Console() << host.Errors();
  EXPECT_TRUE(GetBoard(host, kBoardDir, 5).headers == five.headers);
  EXPECT_TRUE(GetBoard(host, kBoardDir, 7).headers == seven.headers);
  EXPECT_TRUE(*host.GetFile(Path(kLayouts[1].name)) == users);
}

TEST(RestoreAll, WithoutAnyRecordRestoresNothingAndSaysSo) {
  FakeHost host;
  SetUpWorld(host, kLayouts[0], "5 MSGS\\ Kill Welcome");
  ASSERT_EQ(RunProgram(host, "-B -FRUN.CTL"), 0) << host.Console();
  EXPECT_FALSE(host.HasFile(Path("MU005.BAK")));
  const auto before = Files(host);
  RunOptions all;
  all.restore = RestoreTarget{true, 0};
  EXPECT_EQ(RunProgram(host, "-PMSGS\\", all), 1);
  EXPECT_EQ(host.Errors(), "tidemark: No board of MSGS\\ has an undo record: nothing restored\n");
  EXPECT_TRUE(Files(host) == before);
}

// A dry run of a restore shows what the real one does and changes nothing; the summary names it.
TEST(RestoreDryRun, ShowsTheRestoreAndChangesNothing) {
  FakeHost real;
  SetUpWorld(real, kLayouts[0], "5 MSGS\\ Kill Welcome");
  ASSERT_EQ(RunProgram(real, "-FRUN.CTL"), 0) << real.Console();
  FakeHost untouched = real.CurrentImage();
  real.ClearConsole();
  untouched.ClearConsole();
  const auto before = Files(untouched);

  RunOptions options = Restoring(kRestored);
  options.summary = true;
  ASSERT_EQ(RunProgram(real, "-Q -PMSGS\\", options), 0) << real.Errors();
  options.dryRun = true;
  OverlayFileSystem overlay(untouched);
  ASSERT_EQ(RunProgram(WithFiles(untouched, overlay), "-Q -PMSGS\\", options), 0) << untouched.Errors();

  EXPECT_TRUE(Files(untouched) == before) << "the dry run changed the board directory";
  EXPECT_EQ(untouched.Console(), real.Console() + "Dry run: nothing was changed.\n");
  EXPECT_TRUE(ReadThroughHost(overlay, HeaderPath(kBoardDir, kRestored)) == GetBoard(real, kBoardDir, kRestored).headers);
  EXPECT_NE(real.Console().find("    5     4     6    785  1171      0     0  MSGS\\    restored\n"), std::string::npos) << real.Console();
}

// --list names the messages a restore puts back, and those undoing it takes out again.
TEST(RestoreList, NamesWhatComesBackAndWhatGoesAgain) {
  FakeHost host;
  SetUpWorld(host, kLayouts[0], "5 MSGS\\ Kill Welcome");
  ASSERT_EQ(RunProgram(host, "-FRUN.CTL"), 0) << host.Console();
  RunOptions options = Restoring(kRestored);
  options.list = true;
  // The list's rows whose subject column holds the text and whose reason ends them.
  auto rows = [&](const std::string& subject, const std::string& why) {
    std::size_t found = 0;
    std::istringstream lines(host.Console());
    for (std::string line; std::getline(lines, line);) {
      if (line.find(subject) != std::string::npos && line.ends_with("  " + why)) ++found;
    }
    return found;
  };
  host.ClearConsole();
  ASSERT_EQ(RunProgram(host, "-Q -PMSGS\\", options), 0) << host.Errors();
  // Welcome, which Kill deleted, and Re: Welcome, deleted before and deleted still.
  EXPECT_EQ(rows("\"Welcome\"", "put back by a restore"), 1u) << host.Console();
  EXPECT_EQ(rows("\"Re: Welcome\"", "put back by a restore, still deleted"), 1u) << host.Console();
  host.ClearConsole();
  ASSERT_EQ(RunProgram(host, "-Q -PMSGS\\", options), 0) << host.Errors();
  EXPECT_EQ(rows("Welcome\"", "taken out by a restore"), 2u) << host.Console();
}

}  // namespace
}  // namespace tidemark::testing
