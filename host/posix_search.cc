// The directory search, through the cache of each directory's entries, and
// the plain listing of a directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "host/posix_file_system.h"
#include "dos/dos_names.h"

namespace tidemark {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int PosixFileSystem::FindFiles(std::string_view pattern, std::vector<std::string>& names, Listing& listing) {
  names.clear();
  listing = Listing::kNoMatch;
  HostPath path;
  int code = paths_.Resolve(pattern, path, PosixPaths::Last::kPattern);
  if (code == dos::kPathNotFound) listing = Listing::kNoDirectory;
  if (code == dos::kPathNotFound || code == dos::kBadFileName) return dos::kOk;
  if (code) return code;
  if (!HasWildcard(path.name)) {
    struct stat info;
    if (path.found && FitsEightThree(path.name) && path.StatFollowingLinks(info) && S_ISREG(info.st_mode)) {
      names.push_back(FoldCase(path.name));
    }
    if (!names.empty()) listing = Listing::kMatches;
    return dos::kOk;
  }
  DirectoryEntries* entries = nullptr;
  if (int failure = paths_.Entries(path.directory, false, path.directoryStat, entries)) {
    if (failure != dos::kPathNotFound) return failure;
    listing = Listing::kNoDirectory;
    return dos::kOk;
  }
  std::unordered_set<std::string> seen;  // two host names differing in case are one DOS name
  entries->ForEachMatch(path.name, [&](const CachedEntry& entry) {
    if (entry.link && !IsRegularFile(JoinHostPath(path.directory, entry.name))) return;
    if (!entries->HasCaseTwins() || seen.insert(entry.folded).second) names.push_back(entry.folded);
  });
  if (!names.empty()) listing = Listing::kMatches;
  return dos::kOk;
}

int PosixFileSystem::ListDirectory(std::string_view dosPath, std::string_view sized, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  HostPath path;
  if (int code = paths_.ResolveDirectory(dosPath, path)) return code;
  DIR* listing = ::opendir(DirectoryArgument(path.directory));
  if (!listing) return errors_.Failure(errno, path.directory);
  std::unordered_map<std::string, int> spellings;  // folded name to the entries that have it
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The entry's type tells a regular file without a look at it; one to size, a link and an
    // entry of no given type get a stat relative to the listing, following a link, and a file
    // system that does not give the entry's type costs one more to tell a link.
    struct stat info;
    const bool linked = entry->d_type == DT_LNK ||
                        (entry->d_type == DT_UNKNOWN && ::fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(info.st_mode));
    const bool toSize = FoundBySearch(sized, name);
    const bool regular = (entry->d_type == DT_REG && !toSize) ||
                         (::fstatat(dirfd(listing), name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode));
    ++spellings[FoldCase(name)];
    std::optional<uint64_t> size;
    if (regular && toSize) size = static_cast<uint64_t>(info.st_size);
    entries.push_back({std::move(name), regular, linked, false, size});
  }
  ::closedir(listing);
  for (DirectoryEntry& entry : entries) entry.caseTwins = spellings[FoldCase(entry.name)] > 1;
  return dos::kOk;
}

}  // namespace tidemark
