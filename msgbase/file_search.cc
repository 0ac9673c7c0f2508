// The directory search and the size of one file.
#include "msgbase/file_search.h"

#include <algorithm>

#include "core/error_trap.h"
#include "dos/dos_names.h"

namespace tidemark {
SearchResult FindFiles(State& state, std::string_view pattern) {
  // A stop signal between two boards of a pass ends the run before the next one.
  CheckInterrupt(state);
  SearchResult result;
  if (pattern.empty()) return result;
  Listing listing = Listing::kNoMatch;
  const int code = state.host.files.FindFiles(pattern, result.names, listing);
  if (code == dos::kOk && listing == Listing::kMatches) {
    // Hosts list a directory in their own order; a pass goes by board number on every host.
    std::sort(result.names.begin(), result.names.end());
    result.outcome = SearchOutcome::kFound;
    return result;
  }
  result.names.clear();
  if (code != dos::kOk) {
    result.hostError = state.host.files.LastError();
    result.code = LetPassOrEndRun(state, code, {"list", DirectoryOfPath(pattern)});
    result.outcome = SearchOutcome::kFailed;
  } else if (listing == Listing::kNoDirectory) {
    result.outcome = SearchOutcome::kNoSuchDirectory;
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
  const int code = SizeOf(state.host.files, name, result.size);
  if (code == dos::kOk) return result;
  if (code == dos::kFileNotFound) {  // gone since the search
    result.outcome = SearchOutcome::kNoSuchFile;
    return result;
  }
  result.hostError = state.host.files.LastError();
  result.code = LetPassOrEndRun(state, code, {"find", name});
  result.outcome = SearchOutcome::kFailed;
  return result;
}

}  // namespace tidemark
