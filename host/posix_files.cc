// Files through handles, and the names of files.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/posix_file_system.h"
#include "dos/dos_names.h"

namespace tidemark {

PosixFileSystem::~PosixFileSystem() {
  for (auto& [fd, mode] : open_) ::close(fd);
  for (auto& [fd, held] : locks_) ::close(fd);
}

namespace {

#ifdef __linux__
// File systems on which a file whose name is gone lives on unseen while a descriptor holds it; a
// network file system would keep it under a name of its own in the directory meanwhile.
bool IsLocalDisk(decltype(statfs::f_type) type) {
  constexpr decltype(type) kLocal[] = {0xEF53 /* ext2, ext3, ext4 */, 0x58465342 /* XFS */,
                                       static_cast<decltype(type)>(0x9123683E) /* Btrfs */, 0x01021994 /* tmpfs */};
  for (const auto local : kLocal) {
    if (type == local) return true;
  }
  return false;
}
#endif

int OpenRetried(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// A read leaves the file's access time alone: the program reads every board every night, which
// says nothing of their use, and the access time of a file written since is an inode to write
// back, even for a look that is to change nothing. The host allows that to the file's owner
// only; once refused, reads open as usual for the rest of the run.
int PosixFileSystem::OpenHostFile(const std::string& path, int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY && !noAtimeRefused_) {
    const int fd = OpenRetried(path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    noAtimeRefused_ = true;
  }
  return OpenRetried(path, flags);
}

int PosixFileSystem::Open(std::string_view dosPath, OpenMode mode, FileHandle& handle) {
  errors_.Clear();
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_APPEND; break;
    // O_EXCL refuses a link of the name too, dangling or not.
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  HostPath path;
  // A file there that the host spells as asked is found by opening it, without creating one;
  // anything else (a miss, another spelling, a name to create) is resolved first.
  int fd = mode != OpenMode::kCreateNew && paths_.ExactSpelling(dosPath, path) ? OpenHostFile(path.Full(), flags) : -1;
  path.found = fd >= 0;
  if (fd < 0) {
    path = HostPath();
    if (int code = paths_.Resolve(dosPath, path)) return code;
    if (!path.found && mode == OpenMode::kRead) return dos::kFileNotFound;
    if (mode != OpenMode::kRead) flags |= O_CREAT;
  }
  if (mode == OpenMode::kCreateNew && path.found) return dos::kFileAlreadyExists;
  if (fd < 0) fd = OpenHostFile(path.Full(), flags);
  if (fd < 0) return errors_.Failure(errno, path.directory);
  // O_EXCL made a new, empty, ordinary file. Any other may be no ordinary file, or one without
  // write permission: read-only in DOS terms, even for a privileged user.
  struct stat info {};
  info.st_mode = S_IFREG;
  const bool created = mode == OpenMode::kCreateNew;
  bool usable = created || (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            (mode == OpenMode::kRead || !path.found || (info.st_mode & 0222) != 0));
  if (!usable) {
    ::close(fd);
    return dos::kPathFileAccess;
  }
  if (!path.found) {
    paths_.NoteAdded(path.directory, path.name, info.st_mode);
    paths_.NoteModified(path.directory);
  }
  open_[fd] = mode;
  opened_ = {fd, static_cast<uint64_t>(info.st_size), errors_.calls()};
  handle = fd;
  return dos::kOk;
}

void PosixFileSystem::NoteWritten(FileHandle handle, uint64_t offset, std::size_t size) {
  // Large enough that a write-out is worth its call, small enough that the disk starts early.
  constexpr uint64_t kWriteOutBytes = uint64_t{4} << 20;
  const auto [at, fresh] = unstarted_.try_emplace(handle, Unstarted{offset, offset + size});
  Unstarted& range = at->second;
  if (!fresh) {
    range.from = std::min(range.from, offset);
    range.to = std::max(range.to, offset + size);
  }
  if (range.to - range.from >= kWriteOutBytes) StartWriteOut(handle);
}

void PosixFileSystem::StartWriteOut(FileHandle handle) {
  const auto at = unstarted_.find(handle);
  if (at == unstarted_.end()) return;
  background_.StartWriteOut(handle, static_cast<off_t>(at->second.from), static_cast<off_t>(at->second.to - at->second.from));
  unstarted_.erase(at);
}

int PosixFileSystem::Close(FileHandle handle) {
  errors_.Clear();
  if (!open_.erase(handle)) return dos::kBadFileNumber;
  window_.Forget(handle);
  StartWriteOut(handle);
  // The descriptor is released even when close reports an error, so it is not retried.
  return ::close(handle) == 0 || errno == EINTR ? dos::kOk : errors_.Errno(errno);
}

int PosixFileSystem::Read(FileHandle handle, uint64_t offset, void* data, std::size_t size, std::size_t& got) {
  errors_.Clear();
  if (!open_.count(handle)) return dos::kBadFileNumber;
  std::size_t total = 0;
  while (total < size) {
    ssize_t n = ::pread(handle, static_cast<char*>(data) + total, size - total,
                        static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errors_.Errno(errno);
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  got = total;
  return dos::kOk;
}

int PosixFileSystem::Write(FileHandle handle, uint64_t offset, const void* data, std::size_t size) {
  errors_.Clear();
  auto it = open_.find(handle);
  if (it == open_.end()) return dos::kBadFileNumber;
  bool append = it->second == OpenMode::kAppend;
  // The pass's pointers in a file that is there: through the window (a create is written whole).
  if (it->second == OpenMode::kReadWrite && size <= PosixMappedWindow::kMostBytes) {
    switch (window_.Write(handle, offset, data, size)) {
      case PosixMappedWindow::Copy::kDone:
        NoteWritten(handle, offset, size);
        return dos::kOk;
      case PosixMappedWindow::Copy::kFault: return errors_.Errno(EIO);
      case PosixMappedWindow::Copy::kNotMapped: break;
    }
  }
  std::size_t total = 0;
  while (total < size) {
    const char* from = static_cast<const char*>(data) + total;
    ssize_t n = append ? ::write(handle, from, size - total)
                       : ::pwrite(handle, from, size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errors_.Errno(errno);
    if (n == 0) return dos::kDiskFull;
    total += static_cast<std::size_t>(n);
  }
  // Appends are the log's lines, too few bytes to be worth a write-out of their own.
  if (!append && size > 0) NoteWritten(handle, offset, size);
  return dos::kOk;
}

int PosixFileSystem::Length(FileHandle handle, uint64_t& length) {
  errors_.Clear();
  if (!open_.count(handle)) return dos::kBadFileNumber;
  if (opened_.handle == handle && opened_.call + 1 == errors_.calls()) {
    length = opened_.length;
    return dos::kOk;
  }
  struct stat info;
  if (::fstat(handle, &info) != 0) return errors_.Errno(errno);
  length = static_cast<uint64_t>(info.st_size);
  return dos::kOk;
}

int PosixFileSystem::Sync(FileHandle handle) {
  errors_.Clear();
  if (!open_.count(handle)) return dos::kBadFileNumber;
  unstarted_.erase(handle);  // the sync writes them out
  // File systems that cannot sync (EINVAL) have nothing to write out.
  return ::fsync(handle) == 0 || errno == EINVAL ? dos::kOk : errors_.Errno(errno);
}

int PosixFileSystem::PinForRelease(const std::string& path) {
#ifdef __linux__
  const int pin = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct statfs info;
  if (pin < 0 || (::fstatfs(pin, &info) == 0 && IsLocalDisk(info.f_type))) return pin;
  ::close(pin);
#else
  (void)path;
#endif
  return -1;
}

void PosixFileSystem::Release(int pin) {
  if (pin >= 0 && !background_.Release(pin)) ::close(pin);
}

bool PosixFileSystem::Unlink(const std::string& path) {
  const int pin = PinForRelease(path);
  if (::unlink(path.c_str()) != 0) {
    const int error = errno;
    if (pin >= 0) ::close(pin);
    errno = error;
    return false;
  }
  Release(pin);
  return true;
}

int PosixFileSystem::Remove(std::string_view dosPath) {
  errors_.Clear();
  HostPath path;
  // A file there that the host spells as asked is removed by that name; anything else is resolved first.
  if (!paths_.ExactSpelling(dosPath, path) || !Unlink(path.Full())) {
    path = HostPath();
    if (int code = paths_.Resolve(dosPath, path)) return code;
    if (!path.found) return dos::kFileNotFound;
    if (!Unlink(path.Full())) return errors_.Failure(errno, path.directory);
  }
  paths_.NoteRemoved(path.directory, path.name);
  paths_.NoteModified(path.directory);
  return dos::kOk;
}

int PosixFileSystem::Rename(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = paths_.ResolveMove(from, to, source, target)) return code;
  // POSIX would replace the target (or do nothing for a file renamed onto itself); DOS refused both.
  if (target.found) return dos::kFileAlreadyExists;
  if (::rename(source.Full().c_str(), target.Full().c_str()) != 0) return errors_.Failure(errno, target.directory);
  paths_.NoteMoved(source, target);
  return dos::kOk;
}

int PosixFileSystem::Stat(std::string_view dosPath, FileStat& stat, Look look, Ask ask) {
  HostPath path;
  // The second look before a file is believed missing: a miss is confirmed by a fresh listing.
  if (int code = paths_.Resolve(dosPath, path, PosixPaths::Last::kFile, look == Look::kConfirmMissing)) return code;
  FileStat facts;
  if (!path.found) {
    stat = facts;
    return dos::kOk;
  }
  facts.symlink = path.entryStat.known && S_ISLNK(path.entryStat.info.st_mode);
  struct stat info;
  if (path.StatFollowingLinks(info)) {
    facts.holds = S_ISREG(info.st_mode) ? NameHolds::kFile : NameHolds::kOther;
    if (facts.holds == NameHolds::kOther) {
      stat = facts;
      return dos::kOk;
    }
    facts.size = static_cast<uint64_t>(info.st_size);
    // An access check of its own.
    if (Asks(ask, Ask::kReadOnly)) facts.readOnly = !MayWrite(path.Full(), info);
  } else if (const int error = errno; facts.symlink && (error == ENOENT || error == ELOOP)) {
    // A link that leads nowhere: the link's own times and identity, nothing to read or write.
    // A loop's errno stays for whoever takes it for the failure to open it.
    if (error == ELOOP) errors_.Errno(error);
    facts.holds = error == ELOOP ? NameHolds::kLinkLoop : NameHolds::kDanglingLink;
    info = path.entryStat.info;
    facts.readOnly = true;
  } else {
    return errors_.Failure(errno, path.directory);
  }
  facts.modified = Nanoseconds(info.st_mtim);
  facts.identity = Identity(info);
  // A look at the directory's times, when resolving the name took none, to trust its cache.
  if (Asks(ask, Ask::kCaseTwins)) {
    DirectoryEntries* entries = nullptr;
    if (int code = paths_.Entries(path.directory, false, path.directoryStat, entries)) return code;
    facts.caseTwins = entries->HasTwins(FoldCase(path.name));
  }
  stat = facts;
  return dos::kOk;
}

int PosixFileSystem::Replace(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = paths_.ResolveMove(from, to, source, target)) return code;
  const std::string sourcePath = source.Full();
  struct stat own, replaced;
  const bool replacing = target.found && target.StatFollowingLinks(replaced);
  bool chmodded = replacing && source.StatFollowingLinks(own) && (own.st_mode & 07777) != (replaced.st_mode & 07777);
  if (chmodded && ::chmod(sourcePath.c_str(), replaced.st_mode & 07777) != 0) return errors_.Failure(errno, source.directory);
  // A target that keeps another name (a board file whose backup was just linked) frees nothing.
  const int pin = replacing && replaced.st_nlink == 1 ? PinForRelease(target.Full()) : -1;
  if (::rename(sourcePath.c_str(), target.Full().c_str()) != 0) {
    int error = errno;
    if (pin >= 0) ::close(pin);
    if (chmodded) ::chmod(sourcePath.c_str(), own.st_mode & 07777);
    return errors_.Failure(error, target.directory);
  }
  Release(pin);
  paths_.NoteMoved(source, target);
  return dos::kOk;
}

int PosixFileSystem::Link(std::string_view from, std::string_view to) {
  HostPath source, target;
  if (int code = paths_.ResolveMove(from, to, source, target)) return code;
  if (target.found) return dos::kFileAlreadyExists;
  if (::link(source.Full().c_str(), target.Full().c_str()) != 0) {
    // File systems without hard links (FAT, some network mounts), links across mounts, or the
    // kernel's protected_hardlinks: the caller falls back to renaming.
    const int error = errno;
    if (error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK) {
      return dos::kIllegalFunctionCall;
    }
    return errors_.Failure(error, target.directory);
  }
  paths_.NoteAdded(target.directory, target.name, source.entryStat.info.st_mode);
  paths_.NoteModified(target.directory);
  return dos::kOk;
}

int PosixFileSystem::CopyPermissions(std::string_view model, std::string_view dosPath) {
  HostPath from, path;
  if (int code = paths_.ResolveMove(model, dosPath, from, path)) return code;
  if (!path.found) return dos::kFileNotFound;
  struct stat wanted, own;
  if (!from.StatFollowingLinks(wanted) || !path.StatFollowingLinks(own)) return errors_.Failure(errno, path.directory);
  const std::string full = path.Full();
  // Owner first: a change of owner may clear bits that the chmod then sets. Only a privileged
  // run may give a file away, so a refusal is no failure.
  if ((own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid) &&
      ::chown(full.c_str(), wanted.st_uid, wanted.st_gid) != 0 && errno != EPERM) {
    return errors_.Failure(errno, path.directory);
  }
  const bool chowned = own.st_uid != wanted.st_uid || own.st_gid != wanted.st_gid;
  if ((chowned || (own.st_mode & 07777) != (wanted.st_mode & 07777)) && ::chmod(full.c_str(), wanted.st_mode & 07777) != 0) {
    return errors_.Failure(errno, path.directory);
  }
  return dos::kOk;
}

}  // namespace tidemark
