// Name resolution. A directory gets a cache the first time a name misses in
// it: one listing gives every entry's exact and case-folded name, indexed by
// the folded one, and its ordinary 8.3 files in directory order (indexed by
// name part as well, for searches). A cache is trusted while the directory's
// modification and change times are the ones recorded; this host's own
// creates, renames and removes update the cache and record the new times, so a
// pack that rewrites a large directory never lists it again. Resolving a path
// stats each directory at most once: reaching a directory through a path
// component yields its stat, and with that at hand the cache answers at once
// (an exact name winning over one that differs in case), one lstat confirming
// the name found; a cached name that has vanished causes one rescan. Where the
// directory's stat is not at hand (the working directory, a drive's root) the
// exact spelling is tried first, so a directory only ever named exactly is
// never listed. Directory times move once per clock tick, so times recorded
// within the tick of the directory's last change (a listing, or this host's own
// change) prove nothing about later changes in that tick: such a cache is
// listed afresh at its first use once the tick is over. The second look before
// a file is believed missing (Exists) never takes a miss from the cache: it
// lists the directory afresh. Searches (FindFiles) walk the same cache: the
// pack-all pass searches again after every board, and listing a directory of
// thousands of files each time would cost more than packing the boards. The
// errno of a failed call is kept for LastError until the next call.
//
// Names of files this host removed or renamed away are remembered per
// directory, so a file created in their place (a rebuilt board file) gets the
// exact host name of the one it replaces.
#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "host/dos_errors.h"
#include "dos/console.h"
#include "dos/dos_names.h"

namespace tidemark {

namespace {

constexpr std::size_t kConsoleBuffer = 4096;
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
// Signals that would end the run with its board half rebuilt; ignored, their errors come back as
// failures instead (a console that is gone loses its text, a file too large is a full disk).
constexpr int kIgnored[2] = {SIGPIPE, SIGXFSZ};
constexpr int kNoSuchFile = 2;
constexpr int kNoSuchDirectory = 3;
constexpr long kLockPollNanoseconds = 50'000'000;

volatile sig_atomic_t pendingSignal = 0;

extern "C" void RecordSignal(int signal) { pendingSignal = signal; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

const char* DirectoryArgument(const std::string& directory) {
  return directory.empty() ? "." : directory.c_str();
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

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

bool IsSearchable(const std::string& name, mode_t type) {
  return FitsEightThree(name) && (S_ISREG(type) || S_ISLNK(type));
}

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
  auto& positions = it->second;
  positions.erase(std::find(positions.begin(), positions.end(), at));
  std::size_t left = positions.size();
  if (left == 0) index.erase(it);
  return left;
}

// Device and inode in one number: on one device the inode alone tells files apart.
uint64_t Identity(const struct stat& info) {
  return static_cast<uint64_t>(info.st_ino) ^ (static_cast<uint64_t>(info.st_dev) * 0x9e3779b97f4a7c15ull);
}

// A file or directory without write permission counts as read-only even for a privileged user, as on DOS.
bool MayWrite(const std::string& path, const struct stat& info) {
  return (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A standard descriptor the caller left closed would be taken by the first file this run opens,
// and console text would be written into it; /dev/null takes its place first.
void FillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);  // the lowest free descriptor: fd
    }
  }
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

}  // namespace

std::string ToTerminalBytes(std::string_view text) {
  std::string bytes(text);
  for (char& c : bytes) {
    if (c == console::kCursorLeft) c = '\b';
  }
  return bytes;
}

std::string AnsiColor(int foreground, int background) {
  // DOS orders the colours blue-green-red, ANSI red-green-blue.
  static constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The screen's normal light grey on black is whatever the terminal's own theme uses.
  constexpr int kNormalForeground = 7;
  constexpr int kNormalBackground = 0;
  constexpr int kDefaultColor = 9;
  auto code = [](int color, int normal, int dark, int bright) {
    color &= 15;
    if (color == normal) return std::to_string(dark + kDefaultColor);
    return std::to_string((color < 8 ? dark : bright) + kAnsiOf[color & 7]);
  };
  return "\x1b[" + code(foreground, kNormalForeground, 30, 90) + ";" +
         code(background, kNormalBackground, 40, 100) + "m";
}

PosixHost::PosixHost() {
  FillClosedStandardDescriptors();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 2; ++i) sigaction(kIgnored[i], &ignore, &previousIgnored_[i]);
  consoleIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // A dumb terminal shows escapes as text.
  colorsOn_ = consoleIsTerminal_ && (!noColor || !*noColor) && !(term && std::string_view(term) == "dumb");
  pendingSignal = 0;
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  // Every further signal is recorded too rather than ending the run at once:
  // a second Ctrl-C must not cut short the undo of the board being rebuilt.
  // The run stops at its next file operation; SIGKILL is still there for a host that hangs.
  action.sa_flags = 0;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

PosixHost::~PosixHost() {
  if (colorWritten_) console_ += "\x1b[0m";
  if (!consoleIsTerminal_) console_ += screen_.Rest();
  Flush();
  for (auto& [fd, mode] : open_) ::close(fd);
  for (auto& [fd, held] : locks_) ::close(fd);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  for (int i = 0; i < 2; ++i) sigaction(kIgnored[i], &previousIgnored_[i], nullptr);
}

std::string PosixHost::HostPath::Full() const { return Join(directory, name); }

bool PosixHost::HostPath::StatFollowingLinks(struct stat& info) const {
  if (entryStat.known && !S_ISLNK(entryStat.info.st_mode)) {
    info = entryStat.info;
    return true;
  }
  return ::stat(Full().c_str(), &info) == 0;
}

const PosixHost::Entry* PosixHost::DirectoryEntries::Find(const std::string& name,
                                                         const std::string& folded) const {
  auto it = byFolded_.find(folded);
  if (it == byFolded_.end()) return nullptr;
  for (const auto& entry : it->second) {
    if (entry->name == name) return &*entry;
  }
  return &*it->second.front();
}

void PosixHost::DirectoryEntries::Add(Entry entry) {
  order_.push_back(std::move(entry));
  Position at = std::prev(order_.end());
  if (Indexed(byFolded_, at->folded, at) == 2) ++caseTwins_;
  if (at->searchable) Indexed(byBase_, std::string(BasePart(at->folded)), at);
}

void PosixHost::DirectoryEntries::Remove(const std::string& name, const std::string& folded) {
  auto twins = byFolded_.find(folded);
  if (twins == byFolded_.end()) return;
  auto found = std::find_if(twins->second.begin(), twins->second.end(),
                            [&](Position twin) { return twin->name == name; });
  if (found == twins->second.end()) return;
  Position at = *found;
  if (Unindexed(byFolded_, folded, at) == 1) --caseTwins_;
  if (at->searchable) Unindexed(byBase_, std::string(BasePart(folded)), at);
  order_.erase(at);
}

bool PosixHost::DirectoryEntries::Holds(DIR* listing) const {
  std::size_t seen = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_type == DT_UNKNOWN) return false;  // its kind would need a look of its own
    const std::string name = entry->d_name;
    const mode_t type = DTTOIF(entry->d_type);
    const Entry* cached = Find(name, FoldCase(name));
    if (!cached || cached->name != name || cached->searchable != IsSearchable(name, type) ||
        cached->link != S_ISLNK(type)) {
      return false;
    }
    ++seen;
  }
  return seen == order_.size();
}

bool PosixHost::DirectoryEntries::HasTwins(const std::string& folded) const {
  auto it = byFolded_.find(folded);
  return it != byFolded_.end() && it->second.size() > 1;
}

// A pattern whose name part has no wildcards is matched through the index by name part; "NAME.*", what
// searches ask for, then needs no matching at all.
template <typename Visit>
void PosixHost::DirectoryEntries::ForEachMatch(std::string_view pattern, Visit visit) const {
  std::string_view base = BasePart(pattern);
  if (HasWildcard(base)) {
    for (const Entry& entry : order_) {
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

int PosixHost::Errno(int error) {
  lastError_ = error;
  return DosCodeForErrno(error);
}

int PosixHost::Failure(int error, const std::string& directory) {
  struct stat info;
  if (error == ENOENT && (::stat(DirectoryArgument(directory), &info) != 0 || !S_ISDIR(info.st_mode))) {
    lastError_ = error;
    return dos::kPathNotFound;
  }
  return Errno(error);
}

int PosixHost::Entries(const std::string& directory, bool rescan, Observed& directoryStat,
                       DirectoryEntries*& entries) {
  if (!directoryStat.known) {
    if (::stat(DirectoryArgument(directory), &directoryStat.info) != 0) {
      return errno == ENOENT ? dos::kPathNotFound : Errno(errno);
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
  if (!listing) return Failure(errno, directory);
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
        ::lstat(Join(directory, name).c_str(), &entryInfo) == 0) {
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

int PosixHost::Lookup(const std::string& directory, Observed& directoryStat, const std::string& name,
                      std::string& exact, Observed& entryStat, bool freshMiss) {
  auto probe = [&](const std::string& candidate) {
    entryStat.known = ::lstat(Join(directory, candidate).c_str(), &entryStat.info) == 0;
    if (entryStat.known) exact = candidate;
    return entryStat.known;
  };
  if (name == "." || name == "..") {
    probe(name);
    exact = name;
    return dos::kOk;
  }
  // Without the directory's stat, consulting its cache would cost a call as well.
  if (!directoryStat.known || !directories_.count(directory)) {
    if (probe(name)) return dos::kOk;
    if (errno != ENOENT) return Errno(errno);
  }
  std::string folded = FoldCase(name);
  for (bool rescan : {false, true}) {
    DirectoryEntries* entries = nullptr;
    if (int code = Entries(directory, rescan, directoryStat, entries)) return code;
    const Entry* candidate = entries->Find(name, folded);
    // A miss that decides a file is missing is the file system's, not the cache's.
    if (!candidate && !rescan && freshMiss) continue;
    if (!candidate) return dos::kFileNotFound;
    if (probe(candidate->name)) return dos::kOk;
    if (errno != ENOENT) return Errno(errno);
  }
  return dos::kFileNotFound;
}

int PosixHost::Resolve(std::string_view dosPath, HostPath& path, Last last, bool freshMiss) {
  // Every call on a path starts here: a failure it returns has no reason until one is recorded.
  lastError_ = 0;
  std::string_view rest;
  if (int code = MapDrive(dosPath, path.directory, rest)) return code;
  std::size_t nameStart = rest.find_last_of("\\/");
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  std::string name(rest.substr(nameStart));
  bool wildcards = last == Last::kPattern && HasWildcard(name);
  if (last != Last::kDirectory && !wildcards && !IsValidDosName(name)) return dos::kBadFileName;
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
    path.directory = Join(path.directory, exact);
    // The lstat of a link says nothing of the directory it leads to.
    bool directory = componentStat.known && S_ISDIR(componentStat.info.st_mode);
    path.directoryStat = directory ? componentStat : Observed{};
  }
  if (wildcards || last == Last::kDirectory) {
    path.name = name;
    return dos::kOk;
  }
  return ResolveName(name, path, freshMiss);
}

int PosixHost::ResolveName(std::string_view dosName, HostPath& path, bool freshMiss) {
  const std::string name(dosName);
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

int PosixHost::ResolveDirectory(std::string_view dosPath, HostPath& path) {
  if (int code = Resolve(dosPath, path, Last::kDirectory)) return code;
  Observed& directory = path.directoryStat;
  if (!directory.known) {
    if (::stat(DirectoryArgument(path.directory), &directory.info) != 0) {
      return errno == ENOENT || errno == ENOTDIR ? dos::kPathNotFound : Errno(errno);
    }
    directory.known = true;
  }
  return S_ISDIR(directory.info.st_mode) ? dos::kOk : dos::kPathNotFound;
}

int PosixHost::OpenDirectory(const HostPath& path) {
  int fd;
  do {
    fd = ::open(DirectoryArgument(path.directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void PosixHost::NoteModified(const std::string& directory) {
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

void PosixHost::NoteAdded(const std::string& directory, const std::string& exact, mode_t type) {
  auto it = directories_.find(directory);
  if (it != directories_.end()) it->second.Add({exact, FoldCase(exact), IsSearchable(exact, type), S_ISLNK(type)});
}

void PosixHost::NoteMoved(const HostPath& source, const HostPath& target) {
  NoteRemoved(source.directory, source.name);
  if (target.found) NoteRemoved(target.directory, target.name);
  NoteAdded(target.directory, target.name, source.entryStat.info.st_mode);
  NoteModified(source.directory);
  if (target.directory != source.directory) NoteModified(target.directory);
}

void PosixHost::NoteRemoved(const std::string& directory, const std::string& exact) {
  std::string folded = FoldCase(exact);
  replacedNames_[directory][folded] = exact;
  auto it = directories_.find(directory);
  if (it != directories_.end()) it->second.Remove(exact, folded);
}

int PosixHost::Open(std::string_view dosPath, OpenMode mode, FileHandle& handle) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found && mode == OpenMode::kRead) return dos::kFileNotFound;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    // O_EXCL refuses a link of the name too, dangling or not.
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  if (mode == OpenMode::kCreateNew && path.found) return dos::kFileAlreadyExists;
  int fd;
  do {
    fd = ::open(path.Full().c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failure(errno, path.directory);
  // A file without write permission is read-only in DOS terms, even for a privileged user.
  struct stat info;
  bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                (mode == OpenMode::kRead || !path.found || (info.st_mode & 0222) != 0);
  if (!usable) {
    ::close(fd);
    return dos::kPathFileAccess;
  }
  if (!path.found) {
    NoteAdded(path.directory, path.name, info.st_mode);
    NoteModified(path.directory);
  }
  open_[fd] = mode;
  handle = fd;
  return dos::kOk;
}

int PosixHost::Close(FileHandle handle) {
  lastError_ = 0;
  if (!open_.erase(handle)) return dos::kBadFileNumber;
  // The descriptor is released even when close reports an error, so it is not retried.
  return ::close(handle) == 0 || errno == EINTR ? dos::kOk : Errno(errno);
}

int PosixHost::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  lastError_ = 0;
  if (!open_.count(handle)) return dos::kBadFileNumber;
  std::size_t total = 0;
  while (total < size) {
    ssize_t n = ::pread(handle, static_cast<char*>(data) + total, size - total,
                        static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errno(errno);
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  got = total;
  return dos::kOk;
}

int PosixHost::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  lastError_ = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kBadFileNumber;
  bool append = it->second == OpenMode::kAppend;
  std::size_t total = 0;
  while (total < size) {
    const char* from = static_cast<const char*>(data) + total;
    ssize_t n = append ? ::write(handle, from, size - total)
                       : ::pwrite(handle, from, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Errno(errno);
    if (n == 0) return dos::kDiskFull;
    total += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

int PosixHost::Length(FileHandle handle, uint64_t& length) {
  lastError_ = 0;
  if (!open_.count(handle)) return dos::kBadFileNumber;
  struct stat info;
  if (::fstat(handle, &info) != 0) return Errno(errno);
  length = static_cast<uint64_t>(info.st_size);
  return dos::kOk;
}

int PosixHost::Sync(FileHandle handle) {
  lastError_ = 0;
  if (!open_.count(handle)) return dos::kBadFileNumber;
  // File systems that cannot sync (EINVAL) have nothing to write out.
  return ::fsync(handle) == 0 || errno == EINVAL ? dos::kOk : Errno(errno);
}

int PosixHost::Remove(std::string_view dosPath) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  if (::unlink(path.Full().c_str()) != 0) return Failure(errno, path.directory);
  NoteRemoved(path.directory, path.name);
  NoteModified(path.directory);
  return dos::kOk;
}

int PosixHost::Rename(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = ResolveMove(from, to, source, target)) return code;
  // POSIX would replace the target (or do nothing for a file renamed onto itself); DOS refused both.
  if (target.found) return dos::kFileAlreadyExists;
  if (::rename(source.Full().c_str(), target.Full().c_str()) != 0) return Failure(errno, target.directory);
  NoteMoved(source, target);
  return dos::kOk;
}

int PosixHost::Exists(std::string_view dosPath) {
  HostPath path;
  // The second look before a file is believed missing: a miss is confirmed by a fresh listing.
  if (int code = Resolve(dosPath, path, Last::kFile, true)) return code;
  if (!path.found) return dos::kFileNotFound;
  struct stat info;
  if (!path.StatFollowingLinks(info)) return Failure(errno, path.directory);
  return S_ISREG(info.st_mode) ? dos::kFileAlreadyExists : dos::kPathFileAccess;
}

int PosixHost::ResolveMove(std::string_view from, std::string_view to, HostPath& source, HostPath& target) {
  if (int code = Resolve(from, source)) return code;
  if (!source.found) return dos::kFileNotFound;
  // Both names in one directory (every move a pack makes): the directory is resolved and looked at once.
  if (DirectoryPart(from) != DirectoryPart(to)) return Resolve(to, target);
  const std::string_view name = to.substr(DirectoryPart(to).size());
  if (!IsValidDosName(std::string(name))) return dos::kBadFileName;
  target.directory = source.directory;
  target.directoryStat = source.directoryStat;
  return ResolveName(name, target, false);
}

template <typename SyncCall>
int PosixHost::SyncThrough(std::string_view dosPath, SyncCall sync) {
  HostPath path;
  if (int code = ResolveDirectory(dosPath, path)) return code;
  int fd = OpenDirectory(path);
  if (fd < 0) return Failure(errno, path.directory);
  // File systems that cannot sync (EINVAL) have nothing to write out.
  int code = sync(fd) == 0 || errno == EINVAL ? dos::kOk : Errno(errno);
  ::close(fd);
  return code;
}

int PosixHost::SyncDirectory(std::string_view dosPath) { return SyncThrough(dosPath, ::fsync); }

int PosixHost::Stat(std::string_view dosPath, FileStat& stat) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  const std::string full = path.Full();
  FileStat facts;
  facts.symlink = path.entryStat.known && S_ISLNK(path.entryStat.info.st_mode);
  struct stat info;
  if (path.StatFollowingLinks(info)) {
    if (!S_ISREG(info.st_mode)) return dos::kPathFileAccess;
    facts.size = static_cast<uint64_t>(info.st_size);
    facts.readOnly = !MayWrite(full, info);
  } else if (facts.symlink && (errno == ENOENT || errno == ELOOP)) {
    // A link that leads nowhere: the link's own times and identity, nothing to read or write.
    info = path.entryStat.info;
    facts.readOnly = true;
  } else {
    return Failure(errno, path.directory);
  }
  facts.modified = Nanoseconds(info.st_mtim);
  facts.identity = Identity(info);
  DirectoryEntries* entries = nullptr;
  if (int code = Entries(path.directory, false, path.directoryStat, entries)) return code;
  facts.caseTwins = entries->HasTwins(FoldCase(path.name));
  stat = facts;
  return dos::kOk;
}

int PosixHost::Replace(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = ResolveMove(from, to, source, target)) return code;
  const std::string sourcePath = source.Full();
  struct stat own, replaced;
  bool chmodded = target.found && target.StatFollowingLinks(replaced) && source.StatFollowingLinks(own) &&
                  (own.st_mode & 07777) != (replaced.st_mode & 07777);
  if (chmodded && ::chmod(sourcePath.c_str(), replaced.st_mode & 07777) != 0) return Failure(errno, source.directory);
  if (::rename(sourcePath.c_str(), target.Full().c_str()) != 0) {
    int error = errno;
    if (chmodded) ::chmod(sourcePath.c_str(), own.st_mode & 07777);
    return Failure(error, target.directory);
  }
  NoteMoved(source, target);
  return dos::kOk;
}

int PosixHost::CheckDirectoryWritable(std::string_view dosPath) {
  HostPath path;
  if (int code = ResolveDirectory(dosPath, path)) return code;
  const char* directory = DirectoryArgument(path.directory);
  if (MayWrite(directory, path.directoryStat.info) &&
      ::faccessat(AT_FDCWD, directory, X_OK, AT_EACCESS) == 0) {
    return dos::kOk;
  }
  return dos::kPathFileAccess;
}

int PosixHost::SyncFileSystem(std::string_view dosPath) { return SyncThrough(dosPath, ::syncfs); }

int PosixHost::Link(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = ResolveMove(from, to, source, target)) return code;
  if (target.found) return dos::kFileAlreadyExists;
  if (::link(source.Full().c_str(), target.Full().c_str()) != 0) {
    // File systems without hard links (FAT, some network mounts), links across mounts, or the
    // kernel's protected_hardlinks: the caller falls back to renaming.
    const int error = errno;
    if (error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK) {
      return dos::kIllegalFunctionCall;
    }
    return Failure(error, target.directory);
  }
  NoteAdded(target.directory, target.name, source.entryStat.info.st_mode);
  NoteModified(target.directory);
  return dos::kOk;
}

int PosixHost::FreeSpace(std::string_view dosPath, uint64_t& bytes) {
  HostPath path;
  if (int code = ResolveDirectory(dosPath, path)) return code;
  struct statvfs info;
  if (::statvfs(DirectoryArgument(path.directory), &info) != 0) return Failure(errno, path.directory);
  bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return dos::kOk;
}

int PosixHost::CopyPermissions(std::string_view model, std::string_view dosPath) {
  HostPath from, path;
  if (int code = ResolveMove(model, dosPath, from, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  struct stat wanted, own;
  if (!from.StatFollowingLinks(wanted) || !path.StatFollowingLinks(own)) return Failure(errno, path.directory);
  const std::string full = path.Full();
  // Owner first: a change of owner may clear bits that the chmod then sets. Only a privileged
  // run may give a file away, so a refusal is no failure.
  if ((own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid) &&
      ::chown(full.c_str(), wanted.st_uid, wanted.st_gid) != 0 && errno != EPERM) {
    return Failure(errno, path.directory);
  }
  const bool chowned = own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid;
  if ((chowned || (own.st_mode & 07777) != (wanted.st_mode & 07777)) && ::chmod(full.c_str(), wanted.st_mode & 07777) != 0) {
    return Failure(errno, path.directory);
  }
  return dos::kOk;
}

int PosixHost::LockDirectory(std::string_view dosPath, int waitSeconds, LockHandle& lock) {
  return TakeLock(dosPath, waitSeconds, LOCK_EX, lock);
}

int PosixHost::LockDirectoryShared(std::string_view dosPath, int waitSeconds, LockHandle& lock) {
  return TakeLock(dosPath, waitSeconds, LOCK_SH, lock);
}

int PosixHost::TakeLock(std::string_view dosPath, int waitSeconds, int operation, LockHandle& lock) {
  HostPath path;
  if (int code = ResolveDirectory(dosPath, path)) return code;
  uint64_t directory = Identity(path.directoryStat.info);
  for (auto& [fd, held] : locks_) {
    if (held.directory != directory) continue;
    ++held.count;
    lock = fd;
    return dos::kOk;
  }
  int fd = OpenDirectory(path);
  if (fd < 0) return Failure(errno, path.directory);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += waitSeconds;
  // Polled rather than blocking, so the wait has a bound and a stop signal ends it.
  while (::flock(fd, operation | LOCK_NB) != 0) {
    int error = errno;
    if (error == EINTR) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bool waitOver = pendingSignal != 0 || Nanoseconds(now) >= Nanoseconds(deadline);
    if (error != EWOULDBLOCK || waitOver) {
      ::close(fd);
      return error == EWOULDBLOCK ? dos::kPermissionDenied : Errno(error);
    }
    timespec pause{0, kLockPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  locks_[fd] = HeldLock{directory, 1};
  lock = fd;
  return dos::kOk;
}

void PosixHost::UnlockDirectory(LockHandle lock) {
  auto it = locks_.find(lock);
  if (it == locks_.end() || --it->second.count > 0) return;
  ::close(lock);  // closing the last descriptor of the directory releases its lock
  locks_.erase(it);
}

int PosixHost::ListDirectory(std::string_view dosPath, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  HostPath path;
  if (int code = ResolveDirectory(dosPath, path)) return code;
  DIR* listing = ::opendir(DirectoryArgument(path.directory));
  if (!listing) return Failure(errno, path.directory);
  std::unordered_map<std::string, int> spellings;  // folded name to the entries that have it
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // One stat relative to the listing, following a link; a file system that does not
    // give the entry's type costs one more to tell a link.
    struct stat info;
    const bool linked = entry->d_type == DT_LNK ||
                        (entry->d_type == DT_UNKNOWN && ::fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(info.st_mode));
    const bool regular = ::fstatat(dirfd(listing), name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
    ++spellings[FoldCase(name)];
    entries.push_back({std::move(name), regular, linked, false, regular ? static_cast<uint64_t>(info.st_size) : 0});
  }
  ::closedir(listing);
  for (DirectoryEntry& entry : entries) entry.caseTwins = spellings[FoldCase(entry.name)] > 1;
  return dos::kOk;
}

int PosixHost::FindFiles(std::string_view pattern, std::vector<std::string>& names) {
  names.clear();
  HostPath path;
  int code = Resolve(pattern, path, Last::kPattern);
  if (code == dos::kPathNotFound) return kNoSuchDirectory;
  if (code == dos::kBadFileName) return kNoSuchFile;
  if (code) return code;
  if (!HasWildcard(path.name)) {
    struct stat info;
    if (path.found && FitsEightThree(path.name) && path.StatFollowingLinks(info) && S_ISREG(info.st_mode)) {
      names.push_back(FoldCase(path.name));
    }
    return names.empty() ? kNoSuchFile : dos::kOk;
  }
  DirectoryEntries* entries = nullptr;
  if (int failure = Entries(path.directory, false, path.directoryStat, entries)) {
    return failure == dos::kPathNotFound ? kNoSuchDirectory : failure;
  }
  std::unordered_set<std::string> seen;  // two host names differing in case are one DOS name
  entries->ForEachMatch(path.name, [&](const Entry& entry) {
    if (entry.link && !IsRegularFile(Join(path.directory, entry.name))) return;
    if (!entries->HasCaseTwins() || seen.insert(entry.folded).second) names.push_back(entry.folded);
  });
  return names.empty() ? kNoSuchFile : dos::kOk;
}

int PosixHost::FileSize(std::string_view dosPath, uint64_t& size) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  struct stat info;
  if (!path.StatFollowingLinks(info)) return Failure(errno, path.directory);
  if (!S_ISREG(info.st_mode)) return dos::kPathFileAccess;
  size = static_cast<uint64_t>(info.st_size);
  return dos::kOk;
}

void PosixHost::ConsoleWrite(std::string_view text) {
  // A terminal shows progress as it happens; a file or pipe gets what finally
  // stands on the screen, in large writes of whole lines.
  if (consoleIsTerminal_) {
    console_ += ToTerminalBytes(text);
    Flush();
    return;
  }
  console_ += screen_.Take(text);
  if (console_.size() >= kConsoleBuffer) Flush();
}

void PosixHost::ConsoleColor(int foreground, int background) {
  if (!colorsOn_) return;
  console_ += AnsiColor(foreground, background);
  colorWritten_ = true;
  Flush();
}

namespace {

// The errno of a failed write, or 0: a closed or full console loses the text; the run goes on.
int WriteAll(int descriptor, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(descriptor, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void PosixHost::Flush() {
  const int failure = WriteAll(STDOUT_FILENO, console_);
  // A reader that went away (| head -1) took what it wanted.
  if (failure != 0 && failure != EPIPE && consoleFailure_ == 0) consoleFailure_ = failure;
  console_.clear();
}

int PosixHost::ConsoleWriteFailure() {
  Flush();
  return consoleFailure_;
}

void PosixHost::ErrorWrite(std::string_view text) {
  // What stands on standard output comes first, so the two read in order.
  Flush();
  (void)WriteAll(STDERR_FILENO, text);
}

std::string PosixHost::UnmappedDrive(std::string_view dosPath) {
  if (!HasDrive(dosPath)) return "";
  std::string variable = DriveVariable(dosPath);
  return variable.empty() || DriveDirectory(variable) ? "" : variable;
}

std::string PosixHost::HostPathOf(std::string_view dosPath) {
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
  return path.empty() ? base : Join(base, path);
}

LocalTime PosixHost::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  LocalTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.secondsSinceMidnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
  return time;
}

int PosixHost::PendingInterrupt() { return pendingSignal; }

}  // namespace tidemark
