/*
 * Keeps bytes in one temporary file through positional reads and writes, so no file offset is
 * shared between calls. Append writes at end_ through Rewrite and moves end_ only on success: a
 * failed append leaves the size unchanged, and the next one overwrites its partial bytes.
 */
#include "host/spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/dos_errors.h"
#include "host/host.h"

namespace tidemark {

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SpoolFile::Directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

int SpoolFile::Create() {
  const std::string directory = Directory();
  // Whatever the failure here, the named file is tried next, and its errno is the one reported.
  fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return dos::kOk;
  // A file system without unnamed files: a named one, unlinked at once, so only
  // a kill in between these two calls can leave it.
  std::string name = directory + "/tidemark-dry-run-XXXXXX";
  // Replaces the X's in name itself, which the unlink then needs.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return DosCodeForErrno(errno);
  ::unlink(name.c_str());
  return dos::kOk;
}

int SpoolFile::Append(const void* data, std::size_t size, uint64_t& at) {
  if (fd_ < 0) {
    if (int code = Create()) return code;
  }
  if (int code = Rewrite(end_, data, size)) return code;
  at = end_;
  end_ += size;
  return dos::kOk;
}

// Doesn't create the file: before a successful Append, fd_ is -1 and the write fails.
int SpoolFile::Rewrite(uint64_t at, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // May write less than asked: 4 of 10 bytes at 100 leave 6 for 104.
    const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCodeForErrno(errno);
    bytes += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return dos::kOk;
}

int SpoolFile::Read(uint64_t at, void* data, std::size_t size) const {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, bytes, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCodeForErrno(errno);
    if (n == 0) return dos::kDeviceIoError;  // the spool is never shorter than what was appended
    bytes += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return dos::kOk;
}

}  // namespace tidemark
