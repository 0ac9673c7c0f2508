// The child the tests and the benchmark start: what it is handed and nothing more.
#include "spawn/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/binary_runner.h"

namespace tidemark::spawn {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> argv;
  EnvironmentChanges changes;
  int exitStatus;
  std::string out;
};

TEST(ChildProcessTest, RunsTheCommandWithItsEnvironmentDirectoryAndDescriptors) {
  testing::TempDir dir;
  // Set in the test's own process, so that a child sees it only by inheriting it; it is removed
  // again after the loop.
  ASSERT_EQ(setenv("TIDEMARK_SPAWN_INHERITED", "kept", 1), 0);
  // Stays open in the parent through all the cases, so that one child can look for its number
  // under /proc and find it closed.
  const Descriptor stray = Descriptor::Open("/dev/null", O_RDONLY);
  ASSERT_GE(stray.get(), 0);
  const std::string strayFd = std::to_string(stray.get());
  // Later changes win, so "second" replaces "first", and an empty value removes a variable. The
  // shell's ${NAME-unset} falls back only for a variable that is not set, which tells removed from
  // merely empty. The expected directory is canonical because pwd -P resolves symbolic links.
  const Case cases[] = {
      {"environment changed in order, the rest inherited",
       {"sh", "-c", "echo \"$TIDEMARK_SPAWN_INHERITED $TIDEMARK_SPAWN_SET ${TIDEMARK_SPAWN_UNSET-unset}\""},
       {{"TIDEMARK_SPAWN_SET", "first"},
        {"TIDEMARK_SPAWN_UNSET", "x"},
        {"TIDEMARK_SPAWN_SET", "second"},
        {"TIDEMARK_SPAWN_UNSET", ""}},
       0,
       "kept second unset\n"},
      {"inherited variable unset",
       {"sh", "-c", "echo ${TIDEMARK_SPAWN_INHERITED-unset}"},
       {{"TIDEMARK_SPAWN_INHERITED", ""}},
       0,
       "unset\n"},
      {"in the working directory",
       {"/bin/sh", "-c", "pwd -P"},
       {},
       0,
       std::filesystem::canonical(dir.path()).string() + "\n"},
      {"a descriptor not handed over is closed",
       {"sh", "-c", "if [ -e /proc/$$/fd/" + strayFd + " ]; then echo open; else echo closed; fi"},
       {},
       0,
       "closed\n"},
      {"a program found nowhere", {"tidemark-spawn-no-such-program"}, {}, 127, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Command command(c.argv, c.changes);
    const std::string outPath = dir / "out";
    const Descriptor in = Descriptor::Open("/dev/null", O_RDONLY);
    // Truncating the file keeps one case's output from being read as the next one's.
    const Descriptor out = Descriptor::Open(outPath, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(in.get(), 0);
    ASSERT_GE(out.get(), 0);
    const pid_t pid = command.Start(dir.path(), {.in = in.get(), .out = out.get()});
    // Start gives a process id even for a program that does not exist; that failure shows only
    // later, as exit status 127.
    ASSERT_GT(pid, 0);
    const std::optional<Ended> ended = Wait(pid);
    ASSERT_TRUE(ended.has_value());
    // WEXITSTATUS has a meaning only for a child that exited by itself, so this check has to come
    // first.
    ASSERT_TRUE(WIFEXITED(ended->status));
    EXPECT_EQ(WEXITSTATUS(ended->status), c.exitStatus);
    EXPECT_EQ(dir.Read("out"), c.out);
  }
  unsetenv("TIDEMARK_SPAWN_INHERITED");
}

}  // namespace
}  // namespace tidemark::spawn
