// Running the tidemark child, the one timing routine, and the summary of a series.
#include "bench_run.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bench_files.h"
#include "spawn/child_process.h"

namespace bench {

// RunChild prepares the command and the output file first, then gives TimeSeconds a closure that
// holds only the start and the wait. The closure passes the wait's result out through a captured
// variable, from which the exit status and the peak memory are read afterwards. Summarize reduces
// a finished series of such times to its median and extremes.
ChildResult RunChild(const ChildCommand& command) {
  // Everything the child needs is made before the fork, outside the time.
  std::vector<std::string> argv{command.binary};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  const tidemark::spawn::Command child(std::move(argv), command.environment);
  const tidemark::spawn::Descriptor output =
      tidemark::spawn::Descriptor::Open(command.outputPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (output.get() < 0) Fail("open " + command.outputPath);

  tidemark::spawn::Ended ended;
  const double seconds = TimeSeconds([&] {
    const pid_t pid = child.Start(command.workingDirectory, {.out = output.get(), .err = output.get()});
    if (pid < 0) Fail("fork");
    const std::optional<tidemark::spawn::Ended> waited = tidemark::spawn::Wait(pid);
    if (!waited) Fail("wait4");
    ended = *waited;
  });
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a child killed
  // by a signal also lands here.
  if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0) {
    std::fprintf(stderr, "tidemark_bench: %s ended with status %d; see %s\n", command.binary.c_str(), ended.status,
                 command.outputPath.c_str());
    std::exit(1);
  }
  return {seconds, ended.usage.ru_maxrss};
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
  // Sorted {1, 2, 4, 9} gives (2 + 4) / 2 = 3 and {1, 2, 9} gives 2. The series must hold at least
  // one value.
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace bench
