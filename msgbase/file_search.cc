// The directory search and the size of one file.
#include "msgbase/file_search.h"

#include <algorithm>

#include "core/error_trap.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

constexpr int kHostNoSuchFile = 2;
constexpr int kHostNoSuchDirectory = 3;

}  // namespace

SearchResult FindFiles(State& state, std::string_view pattern) {
  // A stop signal between two boards of a pass ends the run before the next one.
  CheckInterrupt(state);
  SearchResult result;
  if (pattern.empty()) return result;
  const int code = state.host.FindFiles(pattern, result.names);
  if (code == dos::kOk) {
    // Hosts list a directory in their own order; a pass goes by board number on every host.
    std::sort(result.names.begin(), result.names.end());
    result.outcome = SearchOutcome::kFound;
    return result;
  }
  result.names.clear();
  if (code == kHostNoSuchDirectory) {
    result.outcome = SearchOutcome::kNoSuchDirectory;
  } else if (code != kHostNoSuchFile) {
    result.hostError = state.host.LastError();
    result.code = LetPassOrEndRun(state, code, {"list", DirectoryOfPath(pattern)});
    result.outcome = SearchOutcome::kFailed;
  }
  return result;
}

FileSizeResult FindFileSize(State& state, std::string_view path) {
  FileSizeResult result;
  if (HasWildcard(path)) return result;
  const SearchResult found = FindFiles(state, path);
  result.outcome = found.outcome;
  result.code = found.code;
  result.hostError = found.hostError;
  if (found.outcome != SearchOutcome::kFound) return result;
  const std::string name = std::string(DirectoryOfPath(path)) + found.names.front();
  const int code = state.host.FileSize(name, result.size);
  if (code == dos::kOk) return result;
  if (code == dos::kFileNotFound) {  // gone since the search
    result.outcome = SearchOutcome::kNoSuchFile;
    return result;
  }
  result.hostError = state.host.LastError();
  result.code = LetPassOrEndRun(state, code, {"find", name});
  result.outcome = SearchOutcome::kFailed;
  return result;
}

}  // namespace tidemark
