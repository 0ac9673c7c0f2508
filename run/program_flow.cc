// The run from top to bottom and how it ends.
#include "run/program_flow.h"

#include <cmath>
#include <cstring>
#include <string>

#include "run/command_line.h"
#include "run/check_run.h"
#include "run/control_file.h"
#include "run/dropped_list.h"
#include "run/missing_paths.h"
#include "run/summary.h"
#include "core/error_trap.h"
#include "core/error_words.h"
#include "dos/numbers.h"
#include "core/output.h"
#include "core/state.h"
#include "commands/pack_all_boards.h"
#include "commands/restore_boards.h"

namespace tidemark {
namespace {

constexpr double kSecondsPerDay = 86400;

// The clock counts from midnight: a small negative span comes from rounding
// the start time up, a larger one from a run that passed midnight.
std::string RunTimeReport(double elapsed) {
  if (elapsed < 0) elapsed = elapsed > -1 ? 0 : elapsed + kSecondsPerDay;
  const double minutes = std::floor(elapsed / 60);
  const double seconds = std::floor(elapsed) - 60 * minutes;
  return "Run Time: " + Decimal(static_cast<int64_t>(minutes)) + " mins " + Decimal(static_cast<int64_t>(seconds)) +
         " secs";
}

// The exit status of a run that reached its end or stopped early for want of work.
int RunSteps(State& state, std::string_view commandLine) {
  state.startTime = static_cast<int32_t>(std::lround(state.host.process.Now().secondsSinceMidnight));
  if (!ReadCommandLine(state, commandLine)) return exit_status::kUsage;
  if (state.options.check) return RunCheck(state);
  if (state.options.restore) {
    WarnIfBoardPathMissing(state, 0, state.boardPath);
    const bool restored = RestoreBoards(state, state.boardPath, *state.options.restore);
    ShowMsg(state, RunTimeReport(state.host.process.Now().secondsSinceMidnight - state.startTime));
    return restored ? exit_status::kDone : exit_status::kFailed;
  }
  if (state.packAll) {
    WarnIfBoardPathMissing(state, 0, state.boardPath);
    PackAllBoards(state, state.boardPath, state.highestBoard);
  }
  const bool controlFileFound = RunControlFile(state);
  ShowMsg(state, RunTimeReport(state.host.process.Now().secondsSinceMidnight - state.startTime));
  if (!controlFileFound) return exit_status::kFailed;
  return state.problems.empty() ? exit_status::kDone : exit_status::kProblems;
}

// "cannot write MSGS\LUMAUSER.LOG: access refused (75)": the step, and the
// failure behind the code when there is one.
std::string FatalErrorInWords(const FatalError& error) {
  const std::string reason = ErrorInWords(error.cause != dos::kOk ? error.cause : error.code, error.hostError);
  if (error.operation.empty()) return "fatal error: " + reason;
  return "cannot " + error.operation + " " + error.path + ": " + reason;
}

// Files still open were closed while unwinding. From here on no failure is
// trapped again, so a failing log writer cannot bring the run back here.
void EndRun(State& state, const std::string& logText, const std::string& consoleText) {
  state.endingRun = true;
  LogMsg(state, logText);
  WriteConsole(state, consoleText + "\n");
}

// The run and the way it ended; its exit status.
int RunToItsEnd(State& state, std::string_view commandLine) {
  LocationMark mark(state, location::kProgramFlow);
  try {
    return RunSteps(state, commandLine);
  } catch (const FatalError& error) {
    EndRun(state, "Fatal Error #" + Decimal(error.code) + " line #" + Decimal(error.location) + "...",
           "Fatal Error # " + Decimal(error.code) + "...aborting...");
    WarnOperator(state, FatalErrorInWords(error));
    return exit_status::kFailed;
  } catch (const Interrupted& stop) {
    const std::string text = "Run interrupted by signal " + Decimal(stop.signal) + "...aborting...";
    EndRun(state, text, text);
    WarnOperator(state, "stopped by signal " + Decimal(stop.signal));
    return exit_status::kSignalBase + stop.signal;
  }
}

// After the run, however it ended: written straight, so a quiet run shows it
// too. False when the summary asked for could not be written.
bool ReportRun(State& state) {
  if (state.options.summary) WriteConsole(state, SummaryTable(state.outcomes, state.problems));
  if (state.options.list) WriteConsole(state, DroppedList(state.dropped));
  if (state.options.dryRun) WriteConsole(state, "Dry run: nothing was changed.\n");
  return !state.options.summary || ConsoleWritten(state.host.console, "the summary");
}

}  // namespace

bool ConsoleWritten(Console& console, std::string_view what) {
  const int failure = console.WriteFailure();
  if (failure == 0) return true;
  console.WriteError("tidemark: cannot write " + std::string(what) + " to standard output: " + std::strerror(failure) +
                  "\n");
  return false;
}

int RunProgram(Host host, std::string_view commandLine, const RunOptions& options) {
  State state(host, options);
  // A check writes no log entry, and its report is the whole of standard output.
  if (options.check) state.noLog = state.quiet = 1;
  const int status = RunToItsEnd(state, commandLine);
  // The usage screen and a missing parameter file leave no run to report on, a check no night.
  if (status != exit_status::kUsage && !options.check && !ReportRun(state)) return exit_status::kFailed;
  return status;
}

}  // namespace tidemark
