// The directory search: the board files matching a pattern, and the size of
// one named file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace tidemark {

enum class SearchOutcome {
  kFound,
  kNoSuchFile,       // no ordinary file matches (an empty pattern included)
  kNoSuchDirectory,  // the pattern's directory does not exist
};

struct SearchResult {
  SearchOutcome outcome = SearchOutcome::kNoSuchFile;
  std::vector<std::string> names;  // upper case, sorted; empty unless found
};

// The ordinary files whose 8.3 names match the pattern (an exact name or
// NAME.*), names only. A stop signal is honoured before the search.
SearchResult FindFiles(State& state, std::string_view pattern);

// The size of the ordinary file at path, or nothing when there is none or its
// size cannot be read: a board lookup must not take an unreadable size for an
// empty board and remove it.
std::optional<uint64_t> FindFileSize(State& state, std::string_view path);

}  // namespace tidemark
