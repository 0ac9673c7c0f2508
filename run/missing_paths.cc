// Standard-error lines for paths the host cannot reach.
#include "run/missing_paths.h"

#include <string>
#include <utility>

#include "core/error_words.h"
#include "core/output.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

// True the first time a key is met in the run.
bool FirstTime(State& state, const std::string& key) { return state.missingPathsNamed.insert(key).second; }

// The line of board (or the -A pass, as board 0) does nothing for want of its directory.
void RecordLineNotRun(State& state, int16_t board, std::string_view directory, std::string reason,
                      std::string line) {
  Problem problem;
  problem.kind = Problem::Kind::kLine;
  problem.board = board;
  problem.directory = directory;
  problem.hostDirectory = state.host.process.HostPathOf(directory);
  problem.reason = std::move(reason);
  problem.line = std::move(line);
  RecordProblem(state, std::move(problem));
}

}  // namespace

std::string UnmappedDriveText(State& state, std::string_view path) {
  const std::string variable = state.host.process.UnmappedDrive(path);
  if (variable.empty()) return "";
  const std::string drive = FoldCase(path.substr(0, 2));
  return "drive " + drive + " is not mapped: set " + variable + " to the directory that stands for " + drive;
}

bool WarnIfDriveUnmapped(State& state, int16_t board, std::string_view path) {
  const std::string variable = state.host.process.UnmappedDrive(path);
  if (variable.empty()) return false;
  if (FirstTime(state, variable)) {
    const std::string drive = FoldCase(path.substr(0, 2));
    RecordLineNotRun(state, board, path, "drive " + drive + " is not mapped", UnmappedDriveText(state, path));
  }
  return true;
}

void WarnIfBoardPathMissing(State& state, int16_t board, std::string_view directory) {
  if (directory.empty() || WarnIfDriveUnmapped(state, board, directory)) return;
  // A question only, past the trap: whatever else fails is the command's to meet.
  if (state.host.files.CheckDirectoryWritable(directory) != dos::kPathNotFound) return;
  if (FirstTime(state, FoldCase(directory))) {
    const std::string reason = ErrorInWords(dos::kPathNotFound);
    RecordLineNotRun(state, board, directory, "cannot find the board directory: " + reason,
                     "cannot find board directory " + WithHostPath(state, directory) + ": " + reason);
  }
}

}  // namespace tidemark
