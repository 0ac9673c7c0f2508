// Standard-error lines for paths the host cannot reach.
#include "run/missing_paths.h"

#include <string>

#include "core/error_words.h"
#include "core/output.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

// True the first time a key is met in the run.
bool FirstTime(State& state, const std::string& key) { return state.missingPathsNamed.insert(key).second; }

}  // namespace

std::string UnmappedDriveText(State& state, std::string_view path) {
  const std::string variable = state.host.UnmappedDrive(path);
  if (variable.empty()) return "";
  const std::string drive = FoldCase(path.substr(0, 2));
  return "drive " + drive + " is not mapped: set " + variable + " to the directory that stands for " + drive;
}

bool WarnIfDriveUnmapped(State& state, std::string_view path) {
  const std::string text = UnmappedDriveText(state, path);
  if (text.empty()) return false;
  if (FirstTime(state, state.host.UnmappedDrive(path))) WarnOperator(state, text);
  return true;
}

void WarnIfBoardPathMissing(State& state, std::string_view directory) {
  if (directory.empty() || WarnIfDriveUnmapped(state, directory)) return;
  // A question only, past the trap: whatever else fails is the command's to meet.
  if (state.host.CheckDirectoryWritable(directory) != dos::kPathNotFound) return;
  if (FirstTime(state, FoldCase(directory))) {
    WarnOperator(state, "cannot find board directory " + std::string(directory) + ": " +
                            ErrorInWords(dos::kPathNotFound));
  }
}

}  // namespace tidemark
