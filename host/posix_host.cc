// Name resolution. Each component of a DOS path is first tried as spelled
// (one lstat), so the common case costs no directory listing and an exact
// match always wins. Only on a miss is the directory consulted through a
// per-directory cache of case-folded name -> exact name. The cache is built by
// one scan and trusted while the directory's modification time is the one
// recorded; this host's own creates, renames and removes update the cache and
// record the new time, so a pack that rewrites a large directory never lists it
// again (another process changing the directory in the instant between the
// host's last check and its own change goes unseen until the next change). A
// cached name that has vanished causes one rescan. Searches
// (FindFiles) walk the same cache, which also keeps the directory's ordinary
// 8.3 files in directory order: the pack-all pass searches again after every
// board, and listing a directory of thousands of files each time would cost
// more than packing the boards.
//
// Names of files this host removed or renamed away are remembered per
// directory, so a file created in their place (a rebuilt board file) gets the
// exact host name of the one it replaces.
#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "host/dos_errors.h"
#include "host/dos_names.h"

namespace tidemark {

namespace {

constexpr std::size_t kConsoleBuffer = 4096;
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNoSuchFile = 2;
constexpr int kNoSuchDirectory = 3;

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

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host directory a path starts from and the rest of the path; 76 for a drive with no mapping.
int MapDrive(std::string_view dosPath, std::string& base, std::string_view& rest) {
  rest = dosPath;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char letter = FoldCase(dosPath.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return dos::kBadFileName;
    std::string variable = std::string("TIDEMARK_DRIVE_") + letter;
    const char* mapped = std::getenv(variable.c_str());
    if (!mapped || !*mapped) return dos::kPathNotFound;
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
    if (c == 29) c = 8;
  }
  return bytes;
}

std::string AnsiColor(int foreground, int background) {
  // DOS orders the colours blue-green-red, ANSI red-green-blue.
  static constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto code = [](int color, int dark, int bright) {
    color &= 15;
    return std::to_string((color < 8 ? dark : bright) + kAnsiOf[color & 7]);
  };
  return "\x1b[" + code(foreground, 30, 90) + ";" + code(background, 40, 100) + "m";
}

PosixHost::PosixHost() {
  consoleIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  const char* noColor = std::getenv("NO_COLOR");
  colorsOn_ = consoleIsTerminal_ && (!noColor || !*noColor);
  pendingSignal = 0;
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  // A second signal takes the default action, so a run that does not stop can still be ended.
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

PosixHost::~PosixHost() {
  if (colorWritten_) console_ += "\x1b[0m";
  Flush();
  for (auto& [fd, mode] : open_) ::close(fd);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

std::string PosixHost::HostPath::Full() const { return Join(directory, name); }

int PosixHost::Failure(int error, const std::string& directory) const {
  struct stat info;
  if (error == ENOENT && (::stat(DirectoryArgument(directory), &info) != 0 || !S_ISDIR(info.st_mode))) {
    return dos::kPathNotFound;
  }
  return DosCodeForErrno(error);
}

int PosixHost::Entries(const std::string& directory, bool rescan, DirectoryEntries*& entries) {
  struct stat info;
  if (::stat(DirectoryArgument(directory), &info) != 0) {
    return errno == ENOENT ? dos::kPathNotFound : DosCodeForErrno(errno);
  }
  if (!S_ISDIR(info.st_mode)) return dos::kPathNotFound;
  auto it = directories_.find(directory);
  if (it != directories_.end() && !rescan && SameTime(it->second.modified, info.st_mtim)) {
    entries = &it->second;
    return dos::kOk;
  }
  DIR* listing = ::opendir(DirectoryArgument(directory));
  if (!listing) return Failure(errno, directory);
  DirectoryEntries fresh;
  fresh.modified = info.st_mtim;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    fresh.exactByFolded.emplace(FoldCase(name), name);
    if (!FitsEightThree(name)) continue;
    unsigned char type = entry->d_type;
    struct stat entryInfo;
    if (type == DT_UNKNOWN && ::lstat(Join(directory, name).c_str(), &entryInfo) == 0) {
      type = S_ISREG(entryInfo.st_mode) ? DT_REG : S_ISLNK(entryInfo.st_mode) ? DT_LNK : DT_DIR;
    }
    if (type == DT_REG || type == DT_LNK) fresh.searchable.push_back({std::move(name), type == DT_LNK});
  }
  ::closedir(listing);
  entries = &(directories_[directory] = std::move(fresh));
  return dos::kOk;
}

int PosixHost::Lookup(const std::string& directory, const std::string& name, std::string& exact) {
  struct stat info;
  if (name == "." || name == ".." || ::lstat(Join(directory, name).c_str(), &info) == 0) {
    exact = name;
    return dos::kOk;
  }
  if (errno != ENOENT) return errno == ENOTDIR ? dos::kPathNotFound : DosCodeForErrno(errno);
  std::string folded = FoldCase(name);
  for (bool rescan : {false, true}) {
    DirectoryEntries* entries = nullptr;
    if (int code = Entries(directory, rescan, entries)) return code;
    auto it = entries->exactByFolded.find(folded);
    if (it == entries->exactByFolded.end()) return dos::kFileNotFound;
    if (::lstat(Join(directory, it->second).c_str(), &info) == 0) {
      exact = it->second;
      return dos::kOk;
    }
  }
  return dos::kFileNotFound;
}

int PosixHost::Resolve(std::string_view dosPath, HostPath& path, bool allowWildcards) {
  std::string_view rest;
  if (int code = MapDrive(dosPath, path.directory, rest)) return code;
  std::size_t nameStart = rest.find_last_of("\\/");
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  std::string name(rest.substr(nameStart));
  bool wildcards = allowWildcards && HasWildcard(name);
  if (!wildcards && !IsValidDosName(name)) return dos::kBadFileName;
  std::size_t start = 0;
  while (start < nameStart) {
    std::size_t end = start;
    while (end < nameStart && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(start, end - start));
    start = end + 1;
    if (component.empty()) continue;
    if (!IsValidDosName(component)) return dos::kBadFileName;
    std::string exact;
    int code = Lookup(path.directory, component, exact);
    if (code == dos::kFileNotFound) return dos::kPathNotFound;
    if (code) return code;
    path.directory = Join(path.directory, exact);
  }
  if (wildcards) {
    path.name = name;
    return dos::kOk;
  }
  int code = Lookup(path.directory, name, path.name);
  path.found = code == dos::kOk;
  if (code == dos::kFileNotFound) {
    const auto& replaced = replacedNames_[path.directory];
    auto it = replaced.find(FoldCase(name));
    path.name = it == replaced.end() ? name : it->second;
    return dos::kOk;
  }
  return code;
}

void PosixHost::NoteModified(const std::string& directory) {
  auto it = directories_.find(directory);
  struct stat info;
  if (it == directories_.end()) return;
  if (::stat(DirectoryArgument(directory), &info) == 0) {
    it->second.modified = info.st_mtim;
  } else {
    directories_.erase(it);
  }
}

void PosixHost::NoteAdded(const std::string& directory, const std::string& exact) {
  auto it = directories_.find(directory);
  if (it != directories_.end()) {
    it->second.exactByFolded[FoldCase(exact)] = exact;
    struct stat info;
    if (FitsEightThree(exact) && ::lstat(Join(directory, exact).c_str(), &info) == 0 &&
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
      it->second.searchable.push_back({exact, S_ISLNK(info.st_mode)});
    }
  }
  NoteModified(directory);
}

void PosixHost::NoteRemoved(const std::string& directory, const std::string& exact) {
  std::string folded = FoldCase(exact);
  replacedNames_[directory][folded] = exact;
  auto it = directories_.find(directory);
  if (it != directories_.end()) {
    it->second.exactByFolded.erase(folded);
    std::erase_if(it->second.searchable, [&](const SearchEntry& entry) { return entry.name == exact; });
  }
  NoteModified(directory);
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
  }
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
  if (!path.found) NoteAdded(path.directory, path.name);
  open_[fd] = mode;
  handle = fd;
  return dos::kOk;
}

int PosixHost::Close(FileHandle handle) {
  if (!open_.erase(handle)) return dos::kBadFileNumber;
  // The descriptor is released even when close reports an error, so it is not retried.
  return ::close(handle) == 0 || errno == EINTR ? dos::kOk : DosCodeForErrno(errno);
}

int PosixHost::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  if (!open_.count(handle)) return dos::kBadFileNumber;
  std::size_t total = 0;
  while (total < size) {
    ssize_t n = ::pread(handle, static_cast<char*>(data) + total, size - total,
                        static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCodeForErrno(errno);
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  got = total;
  return dos::kOk;
}

int PosixHost::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kBadFileNumber;
  bool append = it->second == OpenMode::kAppend;
  std::size_t total = 0;
  while (total < size) {
    const char* from = static_cast<const char*>(data) + total;
    ssize_t n = append ? ::write(handle, from, size - total)
                       : ::pwrite(handle, from, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCodeForErrno(errno);
    if (n == 0) return dos::kDiskFull;
    total += static_cast<std::size_t>(n);
  }
  return dos::kOk;
}

int PosixHost::Length(FileHandle handle, uint64_t& length) {
  if (!open_.count(handle)) return dos::kBadFileNumber;
  struct stat info;
  if (::fstat(handle, &info) != 0) return DosCodeForErrno(errno);
  length = static_cast<uint64_t>(info.st_size);
  return dos::kOk;
}

int PosixHost::Sync(FileHandle handle) {
  if (!open_.count(handle)) return dos::kBadFileNumber;
  // File systems that cannot sync (EINVAL) have nothing to write out.
  return ::fsync(handle) == 0 || errno == EINVAL ? dos::kOk : DosCodeForErrno(errno);
}

int PosixHost::Remove(std::string_view dosPath) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  if (::unlink(path.Full().c_str()) != 0) return Failure(errno, path.directory);
  NoteRemoved(path.directory, path.name);
  return dos::kOk;
}

int PosixHost::Rename(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = Resolve(from, source)) return code;
  if (!source.found) return dos::kFileNotFound;
  if (int code = Resolve(to, target)) return code;
  // POSIX would replace the target (or do nothing for a file renamed onto itself); DOS refused both.
  if (target.found) return dos::kFileAlreadyExists;
  if (::rename(source.Full().c_str(), target.Full().c_str()) != 0) return Failure(errno, target.directory);
  NoteRemoved(source.directory, source.name);
  NoteAdded(target.directory, target.name);
  return dos::kOk;
}

int PosixHost::Exists(std::string_view dosPath) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  struct stat info;
  if (::stat(path.Full().c_str(), &info) != 0) return Failure(errno, path.directory);
  return S_ISREG(info.st_mode) ? dos::kFileAlreadyExists : dos::kPathFileAccess;
}

int PosixHost::SyncDirectory(std::string_view dosPath) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  int fd = ::open(DirectoryArgument(path.directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure(errno, path.directory);
  int code = ::fsync(fd) == 0 || errno == EINVAL ? dos::kOk : DosCodeForErrno(errno);
  ::close(fd);
  return code;
}

int PosixHost::FindFiles(std::string_view pattern, std::vector<std::string>& names) {
  names.clear();
  HostPath path;
  int code = Resolve(pattern, path, true);
  if (code == dos::kPathNotFound) return kNoSuchDirectory;
  if (code) return kNoSuchFile;
  if (!HasWildcard(path.name)) {
    if (path.found && FitsEightThree(path.name) && IsRegularFile(path.Full())) {
      names.push_back(FoldCase(path.name));
    }
    return names.empty() ? kNoSuchFile : dos::kOk;
  }
  DirectoryEntries* entries = nullptr;
  if (Entries(path.directory, false, entries)) return kNoSuchDirectory;
  std::unordered_set<std::string> seen;  // two host names differing in case are one DOS name
  for (const SearchEntry& entry : entries->searchable) {
    if (!MatchesDosPattern(path.name, entry.name)) continue;
    if (entry.link && !IsRegularFile(Join(path.directory, entry.name))) continue;
    std::string found = FoldCase(entry.name);
    if (seen.insert(found).second) names.push_back(std::move(found));
  }
  return names.empty() ? kNoSuchFile : dos::kOk;
}

int PosixHost::FileSize(std::string_view dosPath, uint64_t& size) {
  HostPath path;
  if (int code = Resolve(dosPath, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  struct stat info;
  if (::stat(path.Full().c_str(), &info) != 0) return Failure(errno, path.directory);
  if (!S_ISREG(info.st_mode)) return dos::kPathFileAccess;
  size = static_cast<uint64_t>(info.st_size);
  return dos::kOk;
}

void PosixHost::ConsoleWrite(std::string_view text) {
  console_ += ToTerminalBytes(text);
  // A terminal shows progress as it happens; a file or pipe gets large writes.
  if (consoleIsTerminal_ || console_.size() >= kConsoleBuffer) Flush();
}

void PosixHost::ConsoleColor(int foreground, int background) {
  if (!colorsOn_) return;
  console_ += AnsiColor(foreground, background);
  colorWritten_ = true;
  Flush();
}

void PosixHost::Flush() {
  std::size_t done = 0;
  while (done < console_.size()) {
    ssize_t n = ::write(STDOUT_FILENO, console_.data() + done, console_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed or full console loses the text; the run goes on
    done += static_cast<std::size_t>(n);
  }
  console_.clear();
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
