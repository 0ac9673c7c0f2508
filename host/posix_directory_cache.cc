/*
 * Entries stand in one list in the order added, and two hash indexes hold positions into it, which
 * a list keeps valid while other entries come and go. Add and Remove change list, indexes and twin
 * count together; the sizes the two helpers return tell when a folded name gains or loses its
 * twin. Holds checks a fresh listing against all this through Find.
 */
#include "host/posix_directory_cache.h"

#include <algorithm>
#include <iterator>

namespace tidemark {
namespace {

// Adds at under key; the number of entries the key has then.
template <typename Index, typename Position>
std::size_t Indexed(Index& index, const std::string& key, Position at) {
  auto& positions = index[key];
  positions.push_back(at);
  return positions.size();
}

// Takes at from under key; the number of entries the key keeps.
template <typename Index, typename Position>
std::size_t Unindexed(Index& index, const std::string& key, Position at) {
  auto it = index.find(key);
  // The key must be present: at was filed under it by Indexed.
  auto& positions = it->second;
  positions.erase(std::find(positions.begin(), positions.end(), at));
  std::size_t left = positions.size();
  // No key stays with an empty vector, as Find takes front() of whatever it meets.
  if (left == 0) index.erase(it);
  return left;
}

}  // namespace

bool IsSearchable(const std::string& name, mode_t type) {
  return FitsEightThree(name) && (S_ISREG(type) || S_ISLNK(type));
}

const CachedEntry* DirectoryEntries::Find(const std::string& name, const std::string& folded) const {
  auto it = byFolded_.find(folded);
  if (it == byFolded_.end()) return nullptr;
  for (const auto& entry : it->second) {
    if (entry->name == name) return &*entry;
  }
  return &*it->second.front();
}

void DirectoryEntries::Add(CachedEntry entry) {
  order_.push_back(std::move(entry));
  Position at = std::prev(order_.end());
  // Only the step from one to two counts, so A.TXT, a.txt and A.txt together add one, not two.
  if (Indexed(byFolded_, at->folded, at) == 2) ++caseTwins_;
  if (at->searchable) Indexed(byBase_, std::string(BasePart(at->folded)), at);
}

void DirectoryEntries::Remove(const std::string& name, const std::string& folded) {
  auto twins = byFolded_.find(folded);
  if (twins == byFolded_.end()) return;
  auto found = std::find_if(twins->second.begin(), twins->second.end(),
                            [&](Position twin) { return twin->name == name; });
  if (found == twins->second.end()) return;
  Position at = *found;
  if (Unindexed(byFolded_, folded, at) == 1) --caseTwins_;
  if (at->searchable) Unindexed(byBase_, std::string(BasePart(folded)), at);
  // Erased last, since both indexes still hold this position until then.
  order_.erase(at);
}

bool DirectoryEntries::Holds(DIR* listing) const {
  std::size_t seen = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type == DT_UNKNOWN) return false;  // its kind would need a look of its own
    const std::string name = entry->d_name;
    const mode_t type = DTTOIF(entry->d_type);
    const CachedEntry* cached = Find(name, FoldCase(name));
    if (!cached || cached->name != name || cached->searchable != IsSearchable(name, type) ||
        cached->link != S_ISLNK(type)) {
      return false;
    }
    ++seen;
  }
  // Each listed name was found, so a lower count means a cached entry is gone: three cached, two
  // listed gives false.
  return seen == order_.size();
}

bool DirectoryEntries::HasTwins(const std::string& folded) const {
  auto it = byFolded_.find(folded);
  return it != byFolded_.end() && it->second.size() > 1;
}

}  // namespace tidemark
