// The directory search: the board files matching a pattern, and the size of
// one named file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tidemark {

enum class SearchOutcome {
  kFound,
  kNoSuchFile,       // no ordinary file matches (an empty pattern included)
  kNoSuchDirectory,  // the pattern's directory does not exist
  kFailed,           // the directory or the file could not be read: nothing is known
};

struct SearchResult {
  SearchOutcome outcome = SearchOutcome::kNoSuchFile;
  int code = 0;     // for kFailed: the failure, a let-pass code (75: not readable)
  int hostError = 0;  // for kFailed: the host's reason, when it gave one
  std::vector<std::string> names;  // upper case, sorted; empty unless found
};

// The ordinary files whose 8.3 names match the pattern (an exact name or
// NAME.*), names only. A stop signal is honoured before the search; a failure
// other than a let-pass code ends the run.
SearchResult FindFiles(State& state, std::string_view pattern);

// One file's size, or why there is none.
struct FileSizeResult {
  SearchOutcome outcome = SearchOutcome::kNoSuchFile;
  int code = 0;  // for kFailed, as in SearchResult
  int hostError = 0;
  uint64_t size = 0;
  // True when the file was found and its size read.
  explicit operator bool() const { return outcome == SearchOutcome::kFound; }
};

// The size of the ordinary file at path. A size that cannot be read is a
// failure, never a missing file: a board lookup must not take it for no
// board, or for an empty one, and remove it.
FileSizeResult FindFileSize(State& state, std::string_view path);

}  // namespace tidemark
