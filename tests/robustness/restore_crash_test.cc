// No crash during a restore loses anything. A restore is run once cleanly to
// learn its file operations and its outcome; then it is cut just before
// operation k, for every k, by a power loss (only what was synced survives)
// and by a kill (everything written survives). The next night must leave the
// board either as it was packed, from where the restore then gives the clean
// outcome, or as the clean restore leaves it; each last-read pointer one or
// the other, never mapped twice; and the undo record must still undo it.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>

#include "run/program_flow.h"
#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"

namespace tidemark::testing {
namespace {

constexpr char kUsers[] = "MSGS\\LUMAUSER.LOG";
constexpr int kBoard = 5;

struct Scenario {
  const char* name;
  std::string controlLine;
  bool postSince;  // the board system posts between the pack and the restore
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

RunOptions Restoring() {
  RunOptions options;
  options.restore = RestoreTarget{false, kBoard};
  return options;
}

// A board and the user file, as the sweep compares them.
struct World {
  std::string headers;
  std::string texts;
  std::string users;
  bool operator==(const World&) const = default;
};
World Take(const FakeHost& host) {
  const BoardImage board = GetBoard(host, "MSGS\\", kBoard);
  return {board.headers, board.texts, host.GetFile(kUsers).value_or("")};
}

FakeHost Unpacked(const std::string& controlLine) {
  FakeHost host;
  host.SetFile("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG", "Night Owl", "Jim Smith"));
  host.SetFile("RUN.CTL", controlLine + "\r\n");
  host.SetFile("NEXT.CTL", "5 MSGS\\ Truncate 32000\r\n");
  PutBoard(host, "MSGS\\", kBoard, BuildBoard(NightlyBoardFive()));
  std::string users;
  for (int16_t pointer : {0, 1, 3, 5, 6, 8}) users += UserRecord(559, {{kBoard, pointer}, {7, 4}});
  host.SetFile(kUsers, users);
  return host;
}

// The board packed by the scenario's command, with the post of the day when it has one.
FakeHost Packed(const Scenario& scenario) {
  FakeHost host = Unpacked(scenario.controlLine);
  EXPECT_EQ(RunProgram(host, "-FRUN.CTL"), 0) << host.Console();
  if (scenario.postSince) {
    BoardImage live = GetBoard(host, "MSGS\\", kBoard);
    const TestMessage message = Message("Late Poster", "All", "Posted since", {12, 30, 26}, 0, "Since.\r\n");
    const MsgHeader header = MakeHeader(message, 9, static_cast<int32_t>(live.texts.size() + 1));
    PutBoard(host, "MSGS\\", kBoard,
             {live.headers + std::string(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize),
              live.texts + message.text});
  }
  return host;
}

const std::regex kOwnFiles("MDATA\\.005|MBASE\\.005|M[DBU]005\\.BAK|LUMAUSER\\.LOG");

void ExpectNothingOfItsOwnLeft(const FakeHost& host, const std::string& where) {
  for (const std::string& name : host.FilesIn("MSGS")) {
    EXPECT_TRUE(std::regex_match(name, kOwnFiles)) << name << " left behind, " << where;
  }
}

class RestoreCrash : public ::testing::TestWithParam<Scenario> {};

TEST_P(RestoreCrash, LosesNothingAtAnyOperation) {
  const Scenario& scenario = GetParam();
  const FakeHost packed = Packed(scenario);
  const World before = Take(packed);

  FakeHost clean = packed.CurrentImage();
  FaultInjectingHost counted(clean);
  ASSERT_EQ(RunProgram(counted, "-PMSGS\\", Restoring()), 0) << clean.Console() << clean.Errors();
  const std::vector<Operation> operations = counted.Operations();
  const World restored = Take(clean);
  ASSERT_NE(restored.headers, before.headers) << "the clean restore changed nothing";
  ASSERT_NE(restored.users, before.users) << "the clean restore mapped no pointer";

  std::size_t crashPoints = 0;
  for (std::size_t k = 1; k <= operations.size(); ++k) {
    FakeHost host = packed.CurrentImage();
    FaultInjectingHost crashing(host);
    crashing.CrashAtOperation(static_cast<int>(k));
    RunProgram(crashing, "-PMSGS\\", Restoring());
    ++crashPoints;
    const std::pair<const char*, FakeHost> survivors[] = {{"power loss", host.DurableImage()},
                                                          {"kill", host.CurrentImage()}};
    for (const auto& [cut, image] : survivors) {
      FakeHost next = image;
      const std::string where = std::string(scenario.name) + ", " + cut + " at operation " + std::to_string(k) + " (" +
                                ToString(operations[k - 1]) + ")";
      ASSERT_EQ(RunProgram(next, "-FNEXT.CTL"), 0) << where << "\n" << next.Console();
      ExpectNothingOfItsOwnLeft(next, where);
      const World now = Take(next);
      const bool done = now == restored;
      EXPECT_TRUE(done || now == before) << "neither as packed nor as restored, " << where << "\n" << next.Console();
      if (!done) {
        ASSERT_EQ(RunProgram(next, "-PMSGS\\", Restoring()), 0) << where << "\n" << next.Console() << next.Errors();
        EXPECT_TRUE(Take(next) == restored) << "the restore after the crash differs from the clean one, " << where;
      }
      // The record the restore left still undoes it.
      ASSERT_EQ(RunProgram(next, "-PMSGS\\", Restoring()), 0) << where << "\n" << next.Console() << next.Errors();
      EXPECT_TRUE(Take(next) == before) << "undoing the restore did not give the packed board back, " << where;
    }
  }
  std::cout << scenario.name << ": " << crashPoints << " crash points swept\n";
  RecordProperty("crash_points", static_cast<int>(crashPoints));
}

INSTANTIATE_TEST_SUITE_P(Restores, RestoreCrash,
                         ::testing::Values(Scenario{"KillThenPost", "5 MSGS\\ Kill Welcome", true},
                                           Scenario{"Truncate", "5 MSGS\\ Truncate 3", false},
                                           Scenario{"Received", "5 MSGS\\ Received", false}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The board with the deleted flag cleared on the records before had clear: a
// night cut while it marked messages in place leaves marks the next night
// cannot tell from its own, and those come back marked.
World WithoutMarksSince(World world, const World& before) {
  std::vector<MsgHeader> headers = SplitHeaders(world.headers);
  const std::vector<MsgHeader> former = SplitHeaders(before.headers);
  for (std::size_t r = 0; r < headers.size() && r < former.size(); ++r) {
    if (!former[r].HasFlag(FlagDeleted)) headers[r].ClearFlag(FlagDeleted);
  }
  world.headers = JoinHeaders(headers);
  return world;
}

// The undo record comes with the backups whatever cuts the pack: the pack's
// night is cut at every operation, the next night finishes or undoes it, the
// night runs again if it left no record, and then the restore must give the
// board and the pointers back as they were before.
class PackCrash : public ::testing::TestWithParam<std::string> {};

TEST_P(PackCrash, LeavesAnUndoRecordThatPutsTheBoardBack) {
  const std::string night = GetParam();
  const FakeHost unpacked = Unpacked("5 MSGS\\ Kill Welcome");
  const World before = Take(unpacked);
  FakeHost clean = unpacked.CurrentImage();
  FaultInjectingHost counted(clean);
  ASSERT_EQ(RunProgram(counted, night), 0) << clean.Console();
  const std::vector<Operation> operations = counted.Operations();
  ASSERT_NE(Take(clean).headers, before.headers) << "the clean night packed nothing";

  for (std::size_t k = 1; k <= operations.size(); ++k) {
    FakeHost host = unpacked.CurrentImage();
    FaultInjectingHost crashing(host);
    crashing.CrashAtOperation(static_cast<int>(k));
    RunProgram(crashing, night);
    const std::pair<const char*, FakeHost> survivors[] = {{"power loss", host.DurableImage()},
                                                          {"kill", host.CurrentImage()}};
    for (const auto& [cut, image] : survivors) {
      FakeHost next = image;
      const std::string where = night + ", " + cut + " at operation " + std::to_string(k) + " (" +
                                ToString(operations[k - 1]) + ")";
      ASSERT_EQ(RunProgram(next, "-FNEXT.CTL"), 0) << where << "\n" << next.Console();
      // A night that never committed its pack may have left its marks; the night runs again.
      const bool again = !next.HasFile("MSGS\\MU005.BAK");
      if (again) {
        ASSERT_EQ(RunProgram(next, night), 0) << where << "\n" << next.Console();
      }
      ASSERT_EQ(RunProgram(next, "-PMSGS\\", Restoring()), 0) << where << "\n" << next.Console() << next.Errors();
      const World now = again ? WithoutMarksSince(Take(next), before) : Take(next);
      EXPECT_TRUE(now == before) << "the restore did not give the board back as it was, " << where;
      ExpectNothingOfItsOwnLeft(next, where);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Nights, PackCrash, ::testing::Values("-FRUN.CTL", "-A -PMSGS\\"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param == "-FRUN.CTL" ? std::string("ControlLine") : std::string("PackAll");
                         });

}  // namespace
}  // namespace tidemark::testing
