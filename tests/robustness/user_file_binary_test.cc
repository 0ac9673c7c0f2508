// The real program and a user file that the board system keeps open: its
// pointers are renumbered in place, through a symbolic link where the user
// file is one, and what the board system writes to it while the pass runs
// stays as it wrote it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/binary_runner.h"
#include "tests/support/board_builder.h"

namespace tidemark::testing {
namespace {

constexpr std::size_t kRecord = 559;
constexpr int kUsers = 40;
constexpr int kUnpacked = 4;  // a board the night does not pack
constexpr std::size_t kPointerOffset = 131;
const std::vector<std::string> kNight{"-B", "-FRUN.CTL"};

std::string Users() {
  std::string users;
  for (int r = 1; r <= kUsers; ++r) {
    users += UserRecord(kRecord, {{1, static_cast<int16_t>(r * 5)}, {kUnpacked, static_cast<int16_t>(r)}});
  }
  return users;
}

// Board 1 of 200 messages, every fifth deleted; the user file where asked.
void SetUpWorld(const TempDir& dir, const std::string& userFile) {
  dir.Write("LUMAPARM.LUM", ParamFile("TIDEMARK.LOG"));
  dir.Write("RUN.CTL", "1 MSGS\\ Pack\r\n");
  std::vector<TestMessage> messages;
  for (int i = 1; i <= 200; ++i) {
    messages.push_back(Message("Sender", "All", "Subject " + std::to_string(i), {12, 1, 26}, i % 5 == 0 ? 1 : 0,
                               std::string(300, static_cast<char>('a' + i % 26))));
  }
  const BoardImage board = BuildBoard(messages);
  dir.Write("MSGS/MData.001", board.headers);
  dir.Write("MSGS/MBase.001", board.texts);
  dir.Write(userFile, Users());
}

// The user file as one undisturbed night leaves it.
std::string CleanUsers() {
  TempDir dir;
  SetUpWorld(dir, "MSGS/LUMAUser.Log");
  const RunResult run = RunTidemark(dir.path(), kNight);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string users = dir.Read("MSGS/LUMAUser.Log");
  EXPECT_NE(users, Users()) << "the clean night renumbered nothing";
  return users;
}

TEST(UserFileOnTheRealProgram, ALinkIsRenumberedWhereItLeadsAndStaysALink) {
  TempDir dir;
  SetUpWorld(dir, "USERS/LUMAUser.Log");
  ASSERT_EQ(symlink("../USERS/LUMAUser.Log", (dir / "MSGS/LUMAUser.Log").c_str()), 0);

  const RunResult run = RunTidemark(dir.path(), kNight);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  struct stat link;
  ASSERT_EQ(lstat((dir / "MSGS/LUMAUser.Log").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link became a plain file";
  EXPECT_TRUE(dir.Read("USERS/LUMAUser.Log") == CleanUsers()) << "the file the link leads to is not renumbered";
  for (const std::string& name : dir.List("MSGS")) {
    EXPECT_TRUE(name != "LASTREAD.JNL" && name != "TIDEMARK.JNL") << name << " left behind";
  }
}

void PutPointer(int fd, int record, int board, int16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  const off_t at = static_cast<off_t>((record - 1) * kRecord + kPointerOffset + 2 * board);
  ASSERT_EQ(pwrite(fd, bytes, 2, at), 2);
}

// The tracer stops the program at its first write to the user file (a write
// call, or the mapping its small writes go through). Meanwhile
// the board system moves two users on a board the night does not pack (one of
// them the user whose record is being written) and appends a new user's
// record; then the program goes on.
TEST(UserFileOnTheRealProgram, WhatTheBoardSystemWritesDuringThePassStays) {
  TempDir dir;
  SetUpWorld(dir, "MSGS/LUMAUser.Log");
  const std::string users = dir / "MSGS/LUMAUser.Log";
  const std::string trace = dir / "trace.txt";
  RunningTidemark run(dir.path(), kNight, {}, nullptr,
                      {"strace", "-f", "-qq", "-o", trace, "-P", users, "-e", "trace=pwrite64,mmap", "-e",
                       "inject=pwrite64,mmap:signal=STOP:when=1"});
  int stopped = 0;
  for (int waited = 0; stopped == 0 && waited < 20000; ++waited) {
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with("--- stopped by SIGSTOP ---")) stopped = std::stoi(line);
    }
    if (stopped == 0) usleep(1000);
  }
  ASSERT_NE(stopped, 0) << "the program was not stopped at its first write to the user file";

  const std::string newUser = UserRecord(kRecord, {{1, 9}, {kUnpacked, 2}}, 'n');
  // Not O_APPEND: Linux appends every pwrite of such a descriptor.
  const int fd = open(users.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  PutPointer(fd, 1, kUnpacked, 101);
  PutPointer(fd, 30, kUnpacked, 130);
  ASSERT_EQ(pwrite(fd, newUser.data(), newUser.size(), static_cast<off_t>(kUsers * kRecord)),
            static_cast<ssize_t>(newUser.size()));
  close(fd);
  // A SIGCONT that comes before the tracer has settled the stop is lost: sent until the run ends.
  RunResult result;
  {
    bool ended = false;
    for (int tries = 0; !ended && tries < 5000; ++tries) {
      kill(stopped, SIGCONT);
      usleep(2000);
      ended = kill(stopped, 0) != 0;
    }
    result = run.Wait();
  }
  EXPECT_EQ(result.exitStatus, 0) << result.err;

  std::string expected = CleanUsers();
  for (const auto& [record, value] : {std::pair{1, 101}, {30, 130}}) {
    const std::size_t at = (record - 1) * kRecord + kPointerOffset + 2 * kUnpacked;
    expected[at] = static_cast<char>(value);
    expected[at + 1] = 0;
  }
  const std::string now = dir.Read("MSGS/LUMAUser.Log");
  ASSERT_EQ(now.size(), expected.size() + kRecord);
  EXPECT_TRUE(now.substr(0, expected.size()) == expected) << "a pointer is not as renumbered or as the board system moved it";
  EXPECT_TRUE(now.substr(expected.size()) == newUser) << "the new user's record was changed";
}

}  // namespace
}  // namespace tidemark::testing
