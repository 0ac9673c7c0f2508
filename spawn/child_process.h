// Starting a program in a child process and waiting for it, for the tests and
// the benchmark: everything the child needs is made before the fork, so that
// between fork and exec the child makes only async-signal-safe calls.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidemark::spawn {

// Changes to this process's environment, in order: a variable set, or unset when its value is empty.
using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

// Runs in the child once its descriptors and working directory are in place,
// just before the exec: to close a descriptor, or to set a resource limit.
using ChildSetUp = void (*)();

// A descriptor of this process, closed when dropped and at every exec, so a
// child keeps only the ones it is handed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  // open(2) with O_CLOEXEC added, a new file with mode 0644; get() is -1 (errno set) on failure.
  static Descriptor Open(const std::string& path, int flags);
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// What become the child's standard input, output and error; -1 keeps the inherited one.
struct StandardDescriptors {
  int in = -1;
  int out = -1;
  int err = -1;
};

struct Ended {
  int status = 0;  // as waitpid gives it
  rusage usage{};
};

// A program, its arguments and environment, as execve takes them.
class Command {
 public:
  // argv[0] is the program: a path, or a name looked up in PATH.
  Command(std::vector<std::string> argv, const EnvironmentChanges& changes);
  // The vectors point into the strings held here.
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Forks; the child takes the descriptors, changes into workDir, runs setUp
  // and execs the program, or exits with status 127. The child's pid, or -1 with errno set.
  pid_t Start(const std::string& workDir, StandardDescriptors standard, ChildSetUp setUp = nullptr) const;

 private:
  std::string program_;
  std::vector<std::string> argText_, envText_;
  std::vector<char*> argv_, envp_;
};

// Waits for the child to end; nothing, errno set, when wait4 fails.
std::optional<Ended> Wait(pid_t pid);

}  // namespace tidemark::spawn
