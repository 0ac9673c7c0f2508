/*
 * Starts a program with fork and execve and collects its exit status and resource usage. Building
 * a Command resolves the program and lays out its arguments and environment in the parent, where
 * memory may be allocated; Start then leaves the child little more than system calls. A child that
 * fails before its program runs can report it only through status 127, which the caller sees by
 * passing the pid to Wait.
 */
#include "spawn/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string_view>

namespace tidemark::spawn {
namespace {

// Where execvp would find the program; resolved here because execvp is not async-signal-safe.
std::string FoundInPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/bin:/usr/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    // An empty entry in PATH, as between the colons of /bin::/usr/bin, stands for the current
    // directory.
    const std::string candidate = (directory.empty() ? std::string(".") : std::string(directory)) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return program;  // the exec fails
    rest.remove_prefix(colon + 1);
  }
}

// Going through a map gives each name one entry and lets a later change override an earlier one.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) variables[std::string(text.substr(0, equals))] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      variables.erase(name);
    } else {
      variables[name] = value;
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers hold only while texts is neither resized nor its strings altered; the closing null
// is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Descriptor Descriptor::Open(const std::string& path, int flags) {
  return Descriptor(::open(path.c_str(), flags | O_CLOEXEC, 0644));
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Members are initialised in the order the class declares them: the program is looked up before
// argv is moved from, and the pointers are taken once the texts are in place. An empty argv throws
// from at(0).
Command::Command(std::vector<std::string> argv, const EnvironmentChanges& changes)
    : program_(FoundInPath(argv.at(0))),
      argText_(std::move(argv)),
      envText_(ChangedEnvironment(changes)),
      argv_(Pointers(argText_)),
      envp_(Pointers(envText_)) {}

pid_t Command::Start(const std::string& workDir, StandardDescriptors standard, ChildSetUp setUp) const {
  const pid_t pid = ::fork();
  // The parent leaves here, with the pid or with -1 when the fork failed.
  if (pid != 0) return pid;
  const int sources[] = {standard.in, standard.out, standard.err};
  for (int target = 0; target < 3; ++target) {
    // _exit skips the exit handlers and buffered output copied from the parent, which exit would
    // run and flush a second time.
    if (sources[target] >= 0 && ::dup2(sources[target], target) < 0) ::_exit(127);
  }
  if (::chdir(workDir.c_str()) != 0) ::_exit(127);
  if (setUp != nullptr) setUp();
  ::execve(program_.c_str(), argv_.data(), envp_.data());
  ::_exit(127);
}

std::optional<Ended> Wait(pid_t pid) {
  Ended ended;
  // wait4 is used because it also fills in the child's resource usage, which waitpid does not.
  if (::wait4(pid, &ended.status, 0, &ended.usage) != pid) return std::nullopt;
  return ended;
}

}  // namespace tidemark::spawn
