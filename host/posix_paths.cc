// Name resolution. A directory gets a cache the first time a name misses in
// it: one listing gives every entry's exact and case-folded name, indexed by
// the folded one, and its ordinary 8.3 files in directory order (indexed by
// name part as well, for searches). A cache is trusted while the directory's
// modification and change times are the ones recorded; this host's own
// creates, renames and removes update the cache and record the new times, so a
// pack that rewrites a large directory never lists it again. An entry that
// matches exactly wins over one that differs in case, so a path the host spells
// exactly is found by one lstat of the whole path, with no walk and no look at
// any directory's times; that is tried first wherever the directory's cache holds
// the name in that very spelling, or there is no cache. Any other path is walked
// from the drive down, each directory stated at most once: reaching a directory
// through a path component yields its stat, and with that at hand the cache
// answers (one lstat confirming the name found); a miss is believed only from a
// cache whose directory's times are the ones recorded, and a cached name that
// has vanished causes one rescan. A directory only ever named exactly is never
// listed. Directory times move once per clock tick, so times recorded
// within the tick of the directory's last change (a listing, or this host's own
// change) prove nothing about later changes in that tick: such a cache is
// listed afresh at its first use once the tick is over. The second look before
// a file is believed missing (Stat with Look::kConfirmMissing) never takes a
// miss from the cache: it lists the directory afresh. Searches (FindFiles) walk the same cache: the
// pack-all pass searches again after every board, and listing a directory of
// thousands of files each time would cost more than packing the boards.
//
// Names of files this host removed or renamed away are remembered per
// directory, so a file created in their place (a rebuilt board file) gets the
// exact host name of the one it replaces.
#include "host/posix_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/dos_errors.h"
#include "dos/dos_names.h"
#include "dos/error_codes.h"

namespace tidemark {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// How far apart two times of a file must be for the file system to tell them
// apart: the kernel's coarse clock tick, which file times follow, or two
// seconds where a time carries no fraction (a file system of whole seconds).
int64_t TimeGranularity(const timespec& time) {
  constexpr int64_t kWholeSeconds = 2'000'000'000;
  if (time.tv_nsec == 0) return kWholeSeconds;
  timespec tick{};
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return kWholeSeconds;
  return std::max<int64_t>(Nanoseconds(tick), 1);
}

// The first instant at which the directory's times are sure to move on a
// change: until the tick of its last change is over, it can change again
// without its times moving.
int64_t TimesMoveFrom(const struct stat& info) {
  return std::max(Nanoseconds(info.st_mtim) + TimeGranularity(info.st_mtim),
                  Nanoseconds(info.st_ctim) + TimeGranularity(info.st_ctim));
}

int64_t RealTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool HasDrive(std::string_view dosPath) { return dosPath.size() >= 2 && dosPath[1] == ':'; }

// A DOS path up to and including its last separator (or drive): the directory it names a file in.
std::string_view DirectoryPart(std::string_view dosPath) {
  const std::size_t last = dosPath.find_last_of("\\/");
  if (last != std::string_view::npos) return dosPath.substr(0, last + 1);
  return dosPath.substr(0, HasDrive(dosPath) ? 2 : 0);
}

// The variable that maps the drive of a path that has one; "" for a letter that is no letter.
std::string DriveVariable(std::string_view dosPath) {
  char letter = FoldCase(dosPath.substr(0, 1))[0];
  if (letter < 'A' || letter > 'Z') return "";
  return std::string("TIDEMARK_DRIVE_") + letter;
}

// The host directory the drive's variable names; null when it names none.
const char* DriveDirectory(const std::string& variable) {
  const char* mapped = std::getenv(variable.c_str());
  return mapped && *mapped ? mapped : nullptr;
}

// The host directory a path starts from and the rest of the path; 76 for a drive with no mapping.
int MapDrive(std::string_view dosPath, std::string& base, std::string_view& rest) {
  rest = dosPath;
  if (HasDrive(dosPath)) {
    std::string variable = DriveVariable(dosPath);
    if (variable.empty()) return dos::kBadFileName;
    const char* mapped = DriveDirectory(variable);
    if (!mapped) return dos::kPathNotFound;
    base = mapped;
    rest = dosPath.substr(2);
  } else if (!dosPath.empty() && IsSeparator(dosPath[0])) {
    base = "/";
  } else {
    base.clear();
  }
  return dos::kOk;
}

// name joined onto directory, in place: a separator between them unless directory is empty or ends in one.
void AppendHostPath(std::string& directory, std::string_view name) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
  directory += name;
}

// The host directory the components of a DOS directory part name when each is spelled as the host
// spells it, joined onto directory; false for a component no DOS name can be.
bool JoinExactly(std::string_view components, std::string& directory) {
  std::size_t start = 0;
  while (start < components.size()) {
    std::size_t end = start;
    while (end < components.size() && !IsSeparator(components[end])) ++end;
    const std::string_view component = components.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    if (!IsValidDosName(component)) return false;
    // In place: every open of a file comes through here.
    AppendHostPath(directory, component);
  }
  return true;
}

// Where the last component of a path without its drive begins.
std::size_t NameStart(std::string_view rest) {
  const std::size_t last = rest.find_last_of("\\/");
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

std::string JoinHostPath(const std::string& directory, const std::string& name) {
  std::string path = directory;
  AppendHostPath(path, name);
  return path;
}

const char* DirectoryArgument(const std::string& directory) {
  return directory.empty() ? "." : directory.c_str();
}

int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

uint64_t Identity(const struct stat& info) {
  return static_cast<uint64_t>(info.st_ino) ^ (static_cast<uint64_t>(info.st_dev) * 0x9e3779b97f4a7c15ull);
}

// A file or directory without write permission counts as read-only even for a privileged user, as on DOS.
bool MayWrite(const std::string& path, const struct stat& info) {
  return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string UnmappedDriveVariable(std::string_view dosPath) {
  if (!HasDrive(dosPath)) return "";
  std::string variable = DriveVariable(dosPath);
  return variable.empty() || DriveDirectory(variable) ? "" : variable;
}

std::string HostPathOfDosPath(std::string_view dosPath) {
  std::string base;
  std::string_view rest;
  if (MapDrive(dosPath, base, rest) != dos::kOk) return {};
  if (base.empty()) {
    char here[4096];
    if (!::getcwd(here, sizeof here)) return {};
    base = here;
  }
  std::string path(rest);
  std::replace(path.begin(), path.end(), '\\', '/');
  path.erase(0, path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
  return path.empty() ? base : JoinHostPath(base, path);
}

int ErrorRecord::Errno(int error) {
  last_ = error;
  return DosCodeForErrno(error);
}

int ErrorRecord::Failure(int error, const std::string& directory) {
  struct stat info;
  if (error == ENOENT && (::stat(DirectoryArgument(directory), &info) != 0 || !S_ISDIR(info.st_mode))) {
    last_ = error;
    return dos::kPathNotFound;
  }
  return Errno(error);
}

bool PosixPaths::HostPath::StatFollowingLinks(struct stat& info) const {
  if (entryStat.known && !S_ISLNK(entryStat.info.st_mode)) {
    info = entryStat.info;
    return true;
  }
  return ::stat(Full().c_str(), &info) == 0;
}

int PosixPaths::Entries(const std::string& directory, bool rescan, Observed& directoryStat,
                       DirectoryEntries*& entries) {
  if (!directoryStat.known) {
    if (::stat(DirectoryArgument(directory), &directoryStat.info) != 0) {
      return errno == ENOENT ? dos::kPathNotFound : errors_.Errno(errno);
    }
    directoryStat.known = true;
  }
  const struct stat& info = directoryStat.info;
  if (!S_ISDIR(info.st_mode)) return dos::kPathNotFound;
  auto it = directories_.find(directory);
  const int64_t now = RealTimeNow();
  // Times equal to the ones recorded prove nothing while they are of a tick
  // not yet over when they were recorded; the first look after that tick lists afresh.
  if (it != directories_.end() && !rescan && SameTime(it->second.modified, info.st_mtim) &&
      SameTime(it->second.changed, info.st_ctim) && (!it->second.racy || now < it->second.trustedFrom)) {
    entries = &it->second;
    return dos::kOk;
  }
  DIR* listing = ::opendir(DirectoryArgument(directory));
  if (!listing) return errors_.Failure(errno, directory);
  auto record = [&](DirectoryEntries& cache) {
    cache.modified = info.st_mtim;
    cache.changed = info.st_ctim;
    cache.trustedFrom = TimesMoveFrom(info);
    cache.racy = now < cache.trustedFrom;
  };
  // A large directory read again to see whether anything changed usually holds
  // what the cache holds: checking that costs far less than building it anew.
  if (it != directories_.end() && it->second.Holds(listing)) {
    ::closedir(listing);
    record(it->second);
    entries = &it->second;
    return dos::kOk;
  }
  ::rewinddir(listing);
  // Filled in place: the indexes hold positions in the list.
  DirectoryEntries& fresh = directories_[directory];
  fresh = DirectoryEntries();
  record(fresh);
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    mode_t type = DTTOIF(entry->d_type);
    struct stat entryInfo;
    if (entry->d_type == DT_UNKNOWN && FitsEightThree(name) &&
        ::lstat(JoinHostPath(directory, name).c_str(), &entryInfo) == 0) {
      type = entryInfo.st_mode;
    }
    std::string folded = FoldCase(name);
    bool searchable = IsSearchable(name, type);
    fresh.Add({std::move(name), std::move(folded), searchable, S_ISLNK(type)});
  }
  ::closedir(listing);
  entries = &fresh;
  return dos::kOk;
}

int PosixPaths::Lookup(const std::string& directory, Observed& directoryStat, const std::string& name,
                      std::string& exact, Observed& entryStat, bool freshMiss) {
  auto probe = [&](const std::string& candidate) {
    entryStat.known = ::lstat(JoinHostPath(directory, candidate).c_str(), &entryStat.info) == 0;
    if (entryStat.known) exact = candidate;
    return entryStat.known;
  };
  if (name == "." || name == "..") {
    probe(name);
    exact = name;
    return dos::kOk;
  }
  const std::string folded = FoldCase(name);
  if (WorthAnExactLook(directory, name, folded)) {
    if (probe(name)) return dos::kOk;
    if (errno != ENOENT) return errors_.Errno(errno);
  }
  for (bool rescan : {false, true}) {
    DirectoryEntries* entries = nullptr;
    if (int code = Entries(directory, rescan, directoryStat, entries)) return code;
    const CachedEntry* candidate = entries->Find(name, folded);
    // A miss that decides a file is missing is the file system's, not the cache's.
    if (!candidate && !rescan && freshMiss) continue;
    if (!candidate) return dos::kFileNotFound;
    if (probe(candidate->name)) return dos::kOk;
    if (errno != ENOENT) return errors_.Errno(errno);
  }
  return dos::kFileNotFound;
}

bool ExactDirectory(std::string_view dosPath, std::string& hostDirectory) {
  std::string_view rest;
  if (MapDrive(dosPath, hostDirectory, rest) != dos::kOk) return false;
  if (!JoinExactly(rest.substr(0, NameStart(rest)), hostDirectory)) return false;
  // The separator at the end makes a look at anything but a directory fail.
  hostDirectory = JoinHostPath(DirectoryArgument(hostDirectory), "");
  return true;
}

bool PosixPaths::ExactSpelling(std::string_view dosPath, HostPath& path) {
  std::string_view rest;
  if (MapDrive(dosPath, path.directory, rest) != dos::kOk) return false;
  const std::size_t nameStart = NameStart(rest);
  path.name = rest.substr(nameStart);
  return IsValidDosName(path.name) && JoinExactly(rest.substr(0, nameStart), path.directory) &&
         WorthAnExactLook(path.directory, path.name, FoldCase(path.name));
}

// An entry spelled exactly as asked wins over any that differ in case, so a look that finds it is
// the answer, with no look at the directory's times. It is worth taking where the cache holds that
// very spelling, or where there is no cache to tell; where the cache knows the name in another
// spelling or not at all, the directory's times are looked at instead.
bool PosixPaths::WorthAnExactLook(const std::string& directory, const std::string& name, const std::string& folded) const {
  auto cached = directories_.find(directory);
  if (cached == directories_.end()) return true;
  const CachedEntry* seen = cached->second.Find(name, folded);
  return seen && seen->name == name;
}

int PosixPaths::Resolve(std::string_view dosPath, HostPath& path, Last last, bool freshMiss) {
  // Every call on a path starts here: a failure it returns has no reason until one is recorded.
  errors_.Clear();
  std::string_view rest;
  if (int code = MapDrive(dosPath, path.directory, rest)) return code;
  const std::size_t nameStart = NameStart(rest);
  std::string name(rest.substr(nameStart));
  bool wildcards = last == Last::kPattern && HasWildcard(name);
  if (last != Last::kDirectory && !wildcards && !IsValidDosName(name)) return dos::kBadFileName;
  if (wildcards || last == Last::kDirectory) return Walk(rest, nameStart, name, path);
  // Components spelled as the host spells them need no walk: exact names win, so the directory
  // they name is the one the walk would reach. Anything else (a spelling in another case, a missing
  // directory, a failure) takes the walk, which finds the entry or says why there is none.
  if (nameStart > 0) {
    HostPath exact;
    exact.directory = path.directory;
    if (JoinExactly(rest.substr(0, nameStart), exact.directory) && ResolveName(name, exact, freshMiss) == dos::kOk) {
      path = std::move(exact);
      return dos::kOk;
    }
    errors_.Clear();
  }
  if (int code = Walk(rest, nameStart, name, path)) return code;
  return ResolveName(name, path, freshMiss);
}

int PosixPaths::Walk(std::string_view rest, std::size_t nameStart, const std::string& name, HostPath& path) {
  std::size_t start = 0;
  while (start < nameStart) {
    std::size_t end = start;
    while (end < nameStart && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(start, end - start));
    start = end + 1;
    if (component.empty()) continue;
    if (!IsValidDosName(component)) return dos::kBadFileName;
    std::string exact;
    Observed componentStat;
    int code = Lookup(path.directory, path.directoryStat, component, exact, componentStat);
    if (code == dos::kFileNotFound) return dos::kPathNotFound;
    if (code) return code;
    path.directory = JoinHostPath(path.directory, exact);
    // The lstat of a link says nothing of the directory it leads to.
    bool directory = componentStat.known && S_ISDIR(componentStat.info.st_mode);
    path.directoryStat = directory ? componentStat : Observed{};
  }
  path.name = name;
  return dos::kOk;
}

int PosixPaths::ResolveName(const std::string& name, HostPath& path, bool freshMiss) {
  int code = Lookup(path.directory, path.directoryStat, name, path.name, path.entryStat, freshMiss);
  path.found = code == dos::kOk;
  if (code == dos::kFileNotFound) {
    const auto& replaced = replacedNames_[path.directory];
    auto it = replaced.find(FoldCase(name));
    path.name = it == replaced.end() ? name : it->second;
    return dos::kOk;
  }
  return code;
}

int PosixPaths::ResolveDirectory(std::string_view dosPath, HostPath& path) {
  if (int code = Resolve(dosPath, path, Last::kDirectory)) return code;
  Observed& directory = path.directoryStat;
  if (!directory.known) {
    if (::stat(DirectoryArgument(path.directory), &directory.info) != 0) {
      return errno == ENOENT || errno == ENOTDIR ? dos::kPathNotFound : errors_.Errno(errno);
    }
    directory.known = true;
  }
  return S_ISDIR(directory.info.st_mode) ? dos::kOk : dos::kPathNotFound;
}

int PosixPaths::OpenDirectory(const HostPath& path) {
  int fd;
  do {
    fd = ::open(DirectoryArgument(path.directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void PosixPaths::NoteModified(const std::string& directory) {
  auto it = directories_.find(directory);
  struct stat info;
  if (it == directories_.end()) return;
  if (::stat(DirectoryArgument(directory), &info) == 0) {
    it->second.modified = info.st_mtim;
    it->second.changed = info.st_ctim;
    // Times of this very tick, in which another process may still change the directory unseen.
    it->second.trustedFrom = TimesMoveFrom(info);
    it->second.racy = RealTimeNow() < it->second.trustedFrom;
  } else {
    directories_.erase(it);
  }
}

void PosixPaths::NoteAdded(const std::string& directory, const std::string& exact, mode_t type) {
  auto it = directories_.find(directory);
  if (it != directories_.end()) it->second.Add({exact, FoldCase(exact), IsSearchable(exact, type), S_ISLNK(type)});
}

void PosixPaths::NoteMoved(const HostPath& source, const HostPath& target) {
  NoteRemoved(source.directory, source.name);
  if (target.found) NoteRemoved(target.directory, target.name);
  NoteAdded(target.directory, target.name, source.entryStat.info.st_mode);
  NoteModified(source.directory);
  if (target.directory != source.directory) NoteModified(target.directory);
}

void PosixPaths::NoteRemoved(const std::string& directory, const std::string& exact) {
  std::string folded = FoldCase(exact);
  replacedNames_[directory][folded] = exact;
  auto it = directories_.find(directory);
  if (it != directories_.end()) it->second.Remove(exact, folded);
}

int PosixPaths::ResolveMove(std::string_view from, std::string_view to, HostPath& source, HostPath& target) {
  if (int code = Resolve(from, source)) return code;
  if (!source.found) return dos::kFileNotFound;
  // Both names in one directory (every move a pack makes): the directory is resolved and looked at once.
  if (DirectoryPart(from) != DirectoryPart(to)) return Resolve(to, target);
  const std::string name(to.substr(DirectoryPart(to).size()));
  if (!IsValidDosName(name)) return dos::kBadFileName;
  target.directory = source.directory;
  target.directoryStat = source.directoryStat;
  return ResolveName(name, target, false);
}

}  // namespace tidemark
