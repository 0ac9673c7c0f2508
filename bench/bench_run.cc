// Running the tidemark child, the one timing routine, and the summary of a series.
#include "bench_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_files.h"

namespace bench {
namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const ChildCommand& command, char* const* argv, char* const* envp) {
  int out = ::open(command.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(command.workingDirectory.c_str()) != 0) {
    ::_exit(126);
  }
  ::execve(command.binary.c_str(), argv, envp);
  ::_exit(127);
}

}  // namespace

ChildResult RunChild(const ChildCommand& command) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> argStrings{command.binary};
  argStrings.insert(argStrings.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = command.environment;
  for (char** entry = environ; *entry != nullptr; ++entry) envStrings.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int status = 0;
  rusage usage{};
  const double seconds = TimeSeconds([&] {
    pid_t child = ::fork();
    if (child < 0) Fail("fork");
    if (child == 0) ExecChild(command, argv.data(), envp.data());
    if (::wait4(child, &status, 0, &usage) != child) Fail("wait4");
  });
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tidemark_bench: %s ended with status %d; see %s\n", command.binary.c_str(), status,
                 command.outputPath.c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

double TimeSeconds(const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Summary Summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace bench
