// One host directory as last listed: every entry's exact and case-folded name,
// indexed by the folded one, and its ordinary 8.3 files in directory order
// (indexed by name part as well, for searches). Kept up to date with this
// host's own changes.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos_names.h"

namespace tidemark {

// Whether a search sees an entry of this name and kind: a regular file or a link, with an 8.3 name.
bool IsSearchable(const std::string& name, mode_t type);

struct CachedEntry {
  std::string name;  // exact host name
  std::string folded;
  bool searchable = false;  // a regular file or a link, with an 8.3 name
  bool link = false;        // found by a search only while it leads to a regular file
};

class DirectoryEntries {
 public:
  timespec modified{};
  timespec changed{};
  // Recorded within the tick of the times above: equal times are believed
  // only until trustedFrom (the tick's end), then the directory is listed afresh.
  bool racy = false;
  int64_t trustedFrom = 0;
  // The entry named exactly so, else one whose name differs only in case; null if none.
  const CachedEntry* Find(const std::string& name, const std::string& folded) const;
  void Add(CachedEntry entry);
  void Remove(const std::string& name, const std::string& folded);
  // Visits the searchable entries that match pattern, in directory order (entries this host adds go last).
  template <typename Visit>
  void ForEachMatch(std::string_view pattern, Visit visit) const;
  // Some names differ only in case, so a search must not report them twice.
  bool HasCaseTwins() const { return caseTwins_ > 0; }
  // More than one entry has this folded name.
  bool HasTwins(const std::string& folded) const;
  // Reads the listing to its end: true when it holds exactly these entries, of the same kinds.
  bool Holds(DIR* listing) const;

 private:
  using Position = std::list<CachedEntry>::iterator;
  using Index = std::unordered_map<std::string, std::vector<Position>>;  // each key's entries in order
  std::list<CachedEntry> order_;
  Index byFolded_;  // every entry, by its folded name
  Index byBase_;    // the searchable entries, by the folded name part before the point
  std::size_t caseTwins_ = 0;  // folded names that more than one entry has
};

// A pattern whose name part has no wildcards is matched through the index by name part; "NAME.*", what
// searches ask for, then needs no matching at all.
template <typename Visit>
void DirectoryEntries::ForEachMatch(std::string_view pattern, Visit visit) const {
  std::string_view base = BasePart(pattern);
  if (HasWildcard(base)) {
    for (const CachedEntry& entry : order_) {
      if (entry.searchable && MatchesDosPattern(pattern, entry.folded)) visit(entry);
    }
    return;
  }
  auto it = byBase_.find(FoldCase(base));
  if (it == byBase_.end()) return;
  bool anyExtension = pattern.substr(base.size()) == ".*";
  for (Position entry : it->second) {
    if (anyExtension || MatchesDosPattern(pattern, entry->folded)) visit(*entry);
  }
}

}  // namespace tidemark
