// Syncs, checks and the lock of a directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix_file_system.h"

namespace tidemark {
namespace {

constexpr long kLockPollNanoseconds = 50'000'000;

}  // namespace

template <typename SyncCall>
int PosixFileSystem::SyncThrough(std::string_view dosPath, SyncCall sync) {
  HostPath path;
  if (int code = paths_.ResolveDirectory(dosPath, path)) return code;
  int fd = PosixPaths::OpenDirectory(path);
  if (fd < 0) return errors_.Failure(errno, path.directory);
  // File systems that cannot sync (EINVAL) have nothing to write out.
  int code = sync(fd) == 0 || errno == EINVAL ? dos::kOk : errors_.Errno(errno);
  ::close(fd);
  return code;
}

int PosixFileSystem::SyncDirectory(std::string_view dosPath) { return SyncThrough(dosPath, ::fsync); }

int PosixFileSystem::CheckDirectoryWritable(std::string_view dosPath) {
  HostPath path;
  if (int code = paths_.ResolveDirectory(dosPath, path)) return code;
  const char* directory = DirectoryArgument(path.directory);
  if (MayWrite(directory, path.directoryStat.info) &&
      ::faccessat(AT_FDCWD, directory, X_OK, AT_EACCESS) == 0) {
    return dos::kOk;
  }
  return dos::kPathFileAccess;
}

int PosixFileSystem::SyncFileSystem(std::string_view dosPath) { return SyncThrough(dosPath, ::syncfs); }

int PosixFileSystem::FreeSpace(std::string_view dosPath, uint64_t& bytes) {
  errors_.Clear();
  // The storage of the files this run removed counts as free, as it did when the removal released it.
  background_.WaitForReleases();
  struct statvfs info;
  // A directory spelled as the host spells it is the one the path names: no need to resolve it.
  std::string exact;
  if (!ExactDirectory(dosPath, exact) || ::statvfs(exact.c_str(), &info) != 0) {
    HostPath path;
    if (int code = paths_.ResolveDirectory(dosPath, path)) return code;
    if (::statvfs(DirectoryArgument(path.directory), &info) != 0) return errors_.Failure(errno, path.directory);
  }
  bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  return dos::kOk;
}

int PosixFileSystem::LockDirectory(std::string_view dosPath, int waitSeconds, LockHandle& lock) {
  return TakeLock(dosPath, waitSeconds, LOCK_EX, lock);
}

int PosixFileSystem::LockDirectoryShared(std::string_view dosPath, int waitSeconds, LockHandle& lock) {
  return TakeLock(dosPath, waitSeconds, LOCK_SH, lock);
}

int PosixFileSystem::TakeLock(std::string_view dosPath, int waitSeconds, int operation, LockHandle& lock) {
  HostPath path;
  if (int code = paths_.ResolveDirectory(dosPath, path)) return code;
  uint64_t directory = Identity(path.directoryStat.info);
  for (auto& [fd, held] : locks_) {
    if (held.directory != directory) continue;
    ++held.count;
    lock = fd;
    return dos::kOk;
  }
  int fd = PosixPaths::OpenDirectory(path);
  if (fd < 0) return errors_.Failure(errno, path.directory);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += waitSeconds;
  // Polled rather than blocking, so the wait has a bound and a stop signal ends it.
  while (::flock(fd, operation | LOCK_NB) != 0) {
    int error = errno;
    if (error == EINTR) continue;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bool waitOver = process_.PendingInterrupt() != 0 || Nanoseconds(now) >= Nanoseconds(deadline);
    if (error != EWOULDBLOCK || waitOver) {
      ::close(fd);
      return error == EWOULDBLOCK ? dos::kPermissionDenied : errors_.Errno(error);
    }
    timespec pause{0, kLockPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  locks_[fd] = HeldLock{directory, 1};
  lock = fd;
  return dos::kOk;
}

void PosixFileSystem::UnlockDirectory(LockHandle lock) {
  auto it = locks_.find(lock);
  if (it == locks_.end() || --it->second.count > 0) return;
  ::close(lock);  // closing the last descriptor of the directory releases its lock
  locks_.erase(it);
}

}  // namespace tidemark
