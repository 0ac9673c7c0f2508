// A quiet run shows nothing and leaves the files exactly as a loud one.
#include <gtest/gtest.h>

#include <functional>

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

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
struct CommandCase {
  const char* name;
  std::function<void(State&)> run;
};

class QuietRun : public ::testing::TestWithParam<CommandCase> {};

using Files = std::map<std::string, std::string>;

// Maps names to contents, so comparing two results also notices a file that was added or removed.
Files FilesOf(FakeHost& host) {
  Files files;
  for (const std::string& name : host.FilesIn(kDir)) files[name] = *host.GetFile(std::string(kDir) + name);
  return files;
}

// The board directory's files before and after the command.
std::pair<Files, Files> RunOnSampleBoard(const CommandCase& command, bool quiet, std::string& console) {
  // Each run builds its own host and state, so the loud and the quiet run start from the same
  // files and differ only in the quiet setting.
  FakeHost host;
  State state(host);
  state.sysopName = "Jim Smith";
  state.akaName = "Night Owl";
  state.quiet = quiet;
  // This message gives several commands something to find: year 90 for the 30-day limit, "sale"
  // within its subject, and Ann, whom the Both case names in lower case.
  TestMessage old = Names("Jim Smith", "Ann", 0x18);
  old.date = {1, 2, 90};
  old.subject = "For sale";
  PutBoard(host, kDir, kBoard, BuildBoard({old, Names("Ann", "Jim Smith", 0x08), Names("Bob", "Cy", 0x11)}));
  // Taken before the command runs, so the caller can tell whether it changed anything.
  const Files before = FilesOf(host);
  command.run(state);
  console = host.Console();
  return {before, FilesOf(host)};
}

TEST_P(QuietRun, ChangesTheFilesAsALoudRun) {
  std::string loudConsole;
  std::string quietConsole;
  const auto loud = RunOnSampleBoard(GetParam(), false, loudConsole);
  const auto quiet = RunOnSampleBoard(GetParam(), true, quietConsole);
  // The loud run must print something, or an empty quiet console would show nothing about the
  // setting.
  EXPECT_NE(loudConsole, "");
  EXPECT_EQ(quietConsole, "");
  EXPECT_NE(loud.second, loud.first) << "the command changed nothing on the sample board";
  // Compares both snapshots of each run, so the starting files must agree as well as the results.
  EXPECT_EQ(quiet, loud);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, QuietRun,
    ::testing::Values(CommandCase{"Truncate", [](State& s) { TruncateBoard(s, kBoard, kDir, 1); }},
                      CommandCase{"DateDelete", [](State& s) { DateDelete(s, kBoard, kDir, 30); }},
                      CommandCase{"AddressAll", [](State& s) { AddressAll(s, kBoard, kDir); }},
                      CommandCase{"Switch", [](State& s) { SwitchNames(s, kBoard, kDir, "SYSOP"); }},
                      CommandCase{"Both", [](State& s) { KillUserMsgs(s, kBoard, kDir, "ann", KillMode::kBoth); }},
                      CommandCase{"Received", [](State& s) { KillReceivedMsgs(s, kBoard, kDir); }},
                      CommandCase{"Kill", [](State& s) { KillSubjectMsgs(s, kBoard, kDir, "sale"); }}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidemark::testing
