// Running and timing: a child (tidemark or the copy baseline) with its peak
// memory, the one timing routine, and the summary of several runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "spawn/child_process.h"

namespace bench {

struct ChildResult {
  double seconds = 0;
  long peakKiB = 0;  // ru_maxrss of the child
};

struct ChildCommand {
  std::string binary;
  std::vector<std::string> arguments;
  std::string workingDirectory;
  tidemark::spawn::EnvironmentChanges environment;  // changes to the benchmark's own
  std::string outputPath;                           // the child's stdout and stderr go here
};

// fork/exec, wait4; the time runs from just before the fork to the end of wait4.
// A child that does not exit with status 0 ends the benchmark.
ChildResult RunChild(const ChildCommand& command);

double TimeSeconds(const std::function<void()>& work);

struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
};

Summary Summarize(std::vector<double> values);

}  // namespace bench
