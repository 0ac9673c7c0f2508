// What every board command does with a board it cannot work on (missing,
// empty, too large to renumber, a file it may not write, one the pack would
// leave) and with an argument that asks for nothing.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "commands/address_all.h"
#include "commands/date_delete.h"
#include "commands/kill_received_msgs.h"
#include "commands/kill_subject_msgs.h"
#include "commands/kill_user_msgs.h"
#include "commands/switch_names.h"
#include "commands/truncate_board.h"
#include "tests/commands/command_fixture.h"

namespace tidemark::testing {
namespace {

struct BoardCommand {
  const char* name;
  std::function<void(State&)> run;
  bool namesPathWhenMissing = true;
};

const BoardCommand kBoardCommands[] = {
    {"Truncate", [](State& s) { TruncateBoard(s, kBoard, kDir, 1); }, false},
    {"DateDelete", [](State& s) { DateDelete(s, kBoard, kDir, 30); }},
    {"AddressAll", [](State& s) { AddressAll(s, kBoard, kDir); }},
    {"Switch", [](State& s) { SwitchNames(s, kBoard, kDir, "SYSOP"); }},
    {"UserKill", [](State& s) { KillUserMsgs(s, kBoard, kDir, "Ann", KillMode::kTo); }},
    {"From", [](State& s) { KillUserMsgs(s, kBoard, kDir, "Ann", KillMode::kFrom); }},
    {"Both", [](State& s) { KillUserMsgs(s, kBoard, kDir, "Ann", KillMode::kBoth); }},
    {"Received", [](State& s) { KillReceivedMsgs(s, kBoard, kDir); }},
    {"Kill", [](State& s) { KillSubjectMsgs(s, kBoard, kDir, "sale"); }},
};

class BoardGuards : public CommandTest, public ::testing::WithParamInterface<BoardCommand> {};

TEST_P(BoardGuards, MissingBoardIsReportedAndNothingIsMade) {
  host.AddDirectory("C:\\MSGS");
  GetParam().run(state);
  EXPECT_EQ(host.Console(), GetParam().namesPathWhenMissing ? "No Msgs in Board #12 [C:\\MSGS\\]\n"
                                                            : "No Msgs in Board #12\n");
  EXPECT_TRUE(host.FilesIn(kDir).empty());
  EXPECT_FALSE(WroteAnything());
}

TEST_P(BoardGuards, EmptyBoardIsRemovedWithoutAProgressLine) {
  host.SetFile(HeaderPath(kDir, kBoard), "");
  host.SetFile(TextPath(kDir, kBoard), "");
  GetParam().run(state);
  EXPECT_EQ(host.Console(), "No msgs in Board #12 [C:\\MSGS\\]\n");
  EXPECT_TRUE(host.FilesIn(kDir).empty());
  EXPECT_TRUE(state.boardHandled[kBoard]);  // a later pack-all pass passes it by
}

TEST_P(BoardGuards, OversizedBoardIsReportedAndLeftAsItIs) {
  PutHeaderBytes(std::string(kHeaderSize * (kMaxPackRecords + 1), '\0'));
  GetParam().run(state);
  EXPECT_EQ(host.Console(), " \nBoard #12 [C:\\MSGS\\] holds 32768 msgs, more than 32767: not packed\n");
  EXPECT_EQ(Headers(), board.headers);
  EXPECT_FALSE(HasBackups());
  EXPECT_FALSE(WroteAnything());
}

// Messages every command of the table acts on: old, received, to and from
// Ann, "sale" in the subject.
std::vector<TestMessage> MessagesEveryCommandTakes(PackedDate old) {
  TestMessage message = Names("Ann", "Ann", FlagReceived);
  message.subject = "for sale";
  message.date = old;
  return {message, message, message};
}

// A header file the run may not write leaves the board as it is, with its
// line; the run goes on (no fatal error).
TEST_P(BoardGuards, ReadOnlyHeaderFileLeavesTheBoardWithItsLine) {
  Put(MessagesEveryCommandTakes(DaysAgo(100)));
  host.SetReadOnly(HeaderPath(kDir, kBoard), true);
  EXPECT_NO_THROW(GetParam().run(state));
  const std::string line =
      "Board #12 [C:\\MSGS\\]: cannot write C:\\MSGS\\MData.012: access refused (75); left as it is\n";
  EXPECT_TRUE(host.Console().ends_with(" \n" + line)) << host.Console();
  EXPECT_EQ(host.Errors(), "tidemark: " + line);
  ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Commands, BoardGuards, ::testing::ValuesIn(kBoardCommands),
                         [](const ::testing::TestParamInfo<BoardCommand>& info) { return std::string(info.param.name); });

// The commands that mark messages deleted and pack: a board the pack would
// leave as it is is left before anything is marked.
class MarkingGuards : public CommandTest, public ::testing::WithParamInterface<BoardCommand> {};

TEST_P(MarkingGuards, BoardThePackWouldLeaveIsNotMarked) {
  struct Case {
    const char* what;
    std::function<void(CommandTest&, FakeHost&)> spoil;
    const char* why;
  };
  const Case cases[] = {
      {"header file a link", [](CommandTest&, FakeHost& h) { h.SetSymlink(HeaderPath(kDir, kBoard), true); },
       "a board file is a symbolic link; left as it is"},
      {"text file a link", [](CommandTest&, FakeHost& h) { h.SetSymlink(TextPath(kDir, kBoard), true); },
       "a board file is a symbolic link; left as it is"},
      {"case twins", [](CommandTest&, FakeHost& h) { h.SetCaseTwins(HeaderPath(kDir, kBoard), true); },
       "two files answer to one board file name (their names differ only in case); left as it is"},
      {"text file empty", [](CommandTest&, FakeHost& h) { h.SetFile(TextPath(kDir, kBoard), ""); },
       "has messages but its text file is missing or empty; left as it is"},
      {"text file missing", [](CommandTest&, FakeHost& h) { h.RemoveFileNow(TextPath(kDir, kBoard)); },
       "has messages but its text file is missing or empty; left as it is"},
      {"directory read-only", [](CommandTest&, FakeHost& h) { h.SetReadOnly(kDir, true); },
       "cannot write C:\\MSGS\\: access refused (75); left as it is"},
  };
  for (const Case& c : cases) {
    FakeHost fresh;
    host = std::move(fresh);
    faults.ResetOperations();
    Put(MessagesEveryCommandTakes(DaysAgo(100)));
    c.spoil(*this, host);
    board.texts = Texts();
    faults.ResetOperations();
    const std::string line = std::string("Board #12 [C:\\MSGS\\]: ") + c.why + "\n";
    GetParam().run(state);
    EXPECT_TRUE(host.Console().ends_with(" \n" + line)) << c.what << "\n" << host.Console();
    EXPECT_EQ(host.Errors(), "tidemark: " + line) << c.what;
    EXPECT_EQ(Headers(), board.headers) << c.what;
    EXPECT_EQ(Texts(), board.texts) << c.what;
    EXPECT_FALSE(HasBackups()) << c.what;
    EXPECT_FALSE(WroteAnything()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MarkingGuards, ::testing::ValuesIn(std::span(kBoardCommands).subspan(0, 2)),
                         [](const ::testing::TestParamInfo<BoardCommand>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Deletions, MarkingGuards, ::testing::ValuesIn(std::span(kBoardCommands).subspan(4)),
                         [](const ::testing::TestParamInfo<BoardCommand>& info) { return std::string(info.param.name); });

// An argument that asks for nothing: the board is not even looked up.
TEST_F(CommandTest, ArgumentsThatAskForNothingTouchNoFile) {
  const BoardCommand cases[] = {
      {"Truncate to 0", [](State& s) { TruncateBoard(s, kBoard, kDir, 0); }},
      {"Truncate to -5", [](State& s) { TruncateBoard(s, kBoard, kDir, -5); }},
      {"Date_Delete 0 days", [](State& s) { DateDelete(s, kBoard, kDir, 0); }},
      {"Date_Delete -1 days", [](State& s) { DateDelete(s, kBoard, kDir, -1); }},
      {"UserKill without a name", [](State& s) { KillUserMsgs(s, kBoard, kDir, "", KillMode::kTo); }},
      {"From without a name", [](State& s) { KillUserMsgs(s, kBoard, kDir, "", KillMode::kFrom); }},
      {"Both without a name", [](State& s) { KillUserMsgs(s, kBoard, kDir, "", KillMode::kBoth); }},
      {"Kill without a subject", [](State& s) { KillSubjectMsgs(s, kBoard, kDir, ""); }},
  };
  // Old, blank-named messages with an empty subject: each would go if the argument were taken.
  TestMessage blank = Names("", "");
  blank.subject = "";
  blank.date = {1, 2, 90};
  Put({blank, blank, blank});
  for (const BoardCommand& c : cases) {
    c.run(state);
    EXPECT_EQ(host.Console(), "") << c.name;
    EXPECT_EQ(faults.OperationCount(), 0) << c.name;
  }
}

}  // namespace
}  // namespace tidemark::testing
