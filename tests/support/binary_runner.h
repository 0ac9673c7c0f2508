// Black-box runs of the built program in a temporary working directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "spawn/child_process.h"

namespace tidemark::testing {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  void Write(std::string_view relative, std::string_view bytes) const;  // makes directories
  std::string Read(std::string_view relative) const;                    // "" when missing
  bool Exists(std::string_view relative) const;
  // Names of the directory's entries (relative path), sorted.
  std::vector<std::string> List(std::string_view relative = "") const;

 private:
  std::string path_;
};

struct RunResult {
  int exitStatus = -1;  // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string out;      // standard output
  std::string err;      // standard error
};

using Environment = spawn::EnvironmentChanges;
// Runs in the started process just before the program, with standard input,
// output and error in place.
using ChildSetUp = spawn::ChildSetUp;

// A command put before the program and its arguments: a tracer, or
// "/bin/sh -c SCRIPT", which then finds the program in $0 and its arguments in $@.
using Launcher = std::vector<std::string>;

// The program started in the background.
class RunningTidemark {
 public:
  RunningTidemark(const std::string& workDir, const std::vector<std::string>& args, const Environment& env = {},
                  ChildSetUp setUp = nullptr, const Launcher& launcher = {});
  ~RunningTidemark();
  RunningTidemark(const RunningTidemark&) = delete;
  RunningTidemark& operator=(const RunningTidemark&) = delete;
  int pid() const { return pid_; }
  RunResult Wait();

 private:
  TempDir capture_;
  int pid_ = -1;
};

// Runs the program with the arguments in workDir; env adds to (or, with an
// empty value, unsets in) the inherited environment. NO_COLOR is set unless env names it.
RunResult RunTidemark(const std::string& workDir, const std::vector<std::string>& args,
                      const Environment& env = {}, ChildSetUp setUp = nullptr, const Launcher& launcher = {});

// The same with standard output on a pseudo-terminal (raw, so the bytes arrive
// as written); out holds what the terminal received.
RunResult RunTidemarkOnTerminal(const std::string& workDir, const std::vector<std::string>& args,
                                const Environment& env = {});

// Log text with each entry's date and time as "<stamp>" ("<stamp>  TIDEMARK: ...").
std::string WithoutLogStamps(const std::string& log);
// Console text with the run-time report of a short run (under ten seconds) as kShortRunTime.
inline constexpr char kShortRunTime[] = "Run Time: <short>";
std::string WithShortRunTime(const std::string& out);

// A parameter file of 11 lines (CR LF), log file name on line 1, akaName line 3, sysopName line 11.
std::string ParamFile(std::string_view logName, std::string_view aka = "Night Owl",
                      std::string_view sysop = "Jim Smith");

}  // namespace tidemark::testing
