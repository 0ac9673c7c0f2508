// The directory search and the size of one file.
#include "msgbase/file_search.h"

#include <algorithm>

#include "core/error_trap.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

constexpr int kHostNoSuchDirectory = 3;

}  // namespace

SearchResult FindFiles(State& state, std::string_view pattern) {
  // A stop signal between two boards of a pass ends the run before the next one.
  CheckInterrupt(state);
  SearchResult result;
  if (pattern.empty()) return result;
  int code = state.host.FindFiles(pattern, result.names);
  if (code != 0) {
    result.names.clear();
    if (code == kHostNoSuchDirectory) result.outcome = SearchOutcome::kNoSuchDirectory;
    return result;
  }
  // Hosts list a directory in their own order; a pass goes by board number on every host.
  std::sort(result.names.begin(), result.names.end());
  result.outcome = SearchOutcome::kFound;
  return result;
}

std::optional<uint64_t> FindFileSize(State& state, std::string_view path) {
  if (HasWildcard(path)) return std::nullopt;
  SearchResult found = FindFiles(state, path);
  if (found.outcome != SearchOutcome::kFound) return std::nullopt;
  uint64_t size = 0;
  if (state.host.FileSize(std::string(DirectoryOfPath(path)) + found.names.front(), size) != 0) return std::nullopt;
  return size;
}

}  // namespace tidemark
