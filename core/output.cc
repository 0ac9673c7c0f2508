// Console and log output.
#include "core/output.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/error_trap.h"
#include "core/error_words.h"
#include "core/file_services.h"
#include "dos/console.h"

namespace tidemark {
namespace {

// Sends text to the console, to standard error and to the log. Log entries are stamped, appended
// and closed one at a time, so no log file stays open between calls. When the log cannot be opened
// for a let-pass reason, the loss becomes a Problem, which is both shown to the operator and kept
// in the state.
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int value) {
  char digits[8];
  // Keeps the result at two digits for any value: 1995 gives 95, and -5 gives -5 + 100 = 95.
  std::snprintf(digits, sizeof digits, "%02d", (value % 100 + 100) % 100);
  return digits;
}

// "07-Mar-95 23:05"
std::string LogStamp(const LocalTime& now) {
  // A month outside 1 to 12 is shown as Jan, which keeps the index inside the table.
  int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  return TwoDigits(now.day) + "-" + kMonths[month] + "-" + TwoDigits(now.year) + " " + TwoDigits(now.hour) + ":" +
         TwoDigits(now.minute);
}

// A log entry as lines for standard error: the CR LF around it dropped, those inside it made line ends.
std::string ConsoleLines(std::string_view entry) {
  while (entry.starts_with("\r\n")) entry.remove_prefix(2);
  while (entry.ends_with("\r\n")) entry.remove_suffix(2);
  std::string lines;
  for (std::size_t at = 0; at < entry.size(); ++at) {
    if (entry.substr(at, 2) == "\r\n") {
      lines += '\n';
      ++at;
    } else {
      lines += entry[at];
    }
  }
  return lines;
}

}  // namespace

void ShowMsg(State& state, std::string_view text) {
  LocationMark mark(state, location::kShowMsg);
  if (state.quiet || text.empty()) return;
  if (text.back() == ';') {
    state.host.console.Write(text.substr(0, text.size() - 1));
  } else {
    state.host.console.Write(std::string(text) + "\n");
  }
}

void WriteConsole(State& state, std::string_view text) { state.host.console.Write(text); }

void WarnOperator(State& state, std::string_view text) {
  state.host.console.WriteError("tidemark: " + std::string(text) + "\n");
}

void RecordProblem(State& state, Problem problem) {
  // Must come before the move below, which may leave problem.line empty.
  WarnOperator(state, problem.line);
  state.problems.push_back(std::move(problem));
}

std::string WithHostPath(State& state, std::string_view path) {
  const std::string host = state.host.process.HostPathOf(path);
  if (host.empty() || host == path) return std::string(path);
  return std::string(path) + " (" + host + ")";
}

void SetColor(State& state, int foreground, int background) { state.host.console.SetColor(foreground, background); }

std::string ErasedInPlace(std::size_t width) {
  const std::string back(width, console::kCursorLeft);
  // For a width of 3: three steps left, three blanks, three steps left.
  return back + std::string(width, ' ') + back;
}

void LogMsg(State& state, std::string_view text) {
  LocationMark mark(state, location::kLogMsg);
  if (state.noLog || state.logFileName.empty() || state.logFileName == "*") return;
  File log(state);
  // A log that cannot be opened for a let-pass reason (bad path, read-only
  // file) loses this entry and the run goes on; any other failure ends the run.
  if (const int code = log.Open(state.logFileName, OpenMode::kAppend); code != dos::kOk) {
    // Said once: every further entry meets the same log.
    if (state.logEntriesLost) return;
    state.logEntriesLost = true;
    Problem lost;
    lost.reason = ErrorInWords(code);
    lost.line = "cannot write the log " + WithHostPath(state, state.logFileName) + ": " + lost.reason +
                "; its entries are lost";
    // Goes to standard error and the list, not through LogMsg, so a failing log cannot call itself
    // again.
    RecordProblem(state, std::move(lost));
    return;
  }
  std::string entry;
  if (!text.empty()) {
    // A leading CR LF is moved in front of the stamp, so it leaves a blank line above the entry
    // instead of splitting it.
    if (text.starts_with("\r\n")) {
      entry = "\r\n";
      text.remove_prefix(2);
    }
    entry += LogStamp(state.host.process.Now()) + "  TIDEMARK: " + std::string(text);
  }
  entry += "\r\n";
  log.Append(entry.data(), entry.size());
  // Closed here rather than by the destructor, so that a failed write passes through the trap and
  // ends the run.
  log.Close();
  if (state.options.dryRun) WarnOperator(state, "not written to the log (dry run): " + ConsoleLines(entry));
}

}  // namespace tidemark
