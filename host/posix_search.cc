// The directory search, through the cache of each directory's entries.
#include <sys/stat.h>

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
  entries->ForEachMatch(path.name, [&](const DirectoryEntry& entry) {
    if (entry.link && !IsRegularFile(JoinHostPath(path.directory, entry.name))) return;
    if (!entries->HasCaseTwins() || seen.insert(entry.folded).second) names.push_back(entry.folded);
  });
  if (!names.empty()) listing = Listing::kMatches;
  return dos::kOk;
}

}  // namespace tidemark
