// The file helpers: buffered writer, positional reader, the setup copy and the syncs.
#include "bench_files.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {
namespace {

// Wraps the system calls for writing, reading and syncing files, so that callers need not test for
// errors: a failed open, read, write or sync ends the process through Fail. OutFile collects small
// writes in a buffer and passes them on in large blocks, so its file is complete only after Close
// or destruction. InFile reads at given offsets and keeps no position.
constexpr std::size_t kWriteBufferSize = 128 * 1024;

int OpenOrFail(const std::string& path, int flags) {
  // O_CLOEXEC keeps the descriptor from staying open in programs the benchmark starts.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + path);
  return fd;
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) Fail("write " + path);
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

void CloseOrFail(int fd, const std::string& path) {
  if (::close(fd) != 0) Fail("close " + path);
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "tidemark_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

OutFile::OutFile(const std::string& path)
    : fd_(OpenOrFail(path, O_WRONLY | O_CREAT | O_TRUNC)), path_(path), buffer_(kWriteBufferSize) {}

OutFile::~OutFile() {
  // Close sets the descriptor to -1, so an explicit Close is not repeated here.
  if (fd_ >= 0) Close();
}

void OutFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  written_ += size;
  while (size > 0) {
    std::size_t room = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes, room);
    used_ += room;
    bytes += room;
    size -= room;
    // The buffer is emptied as soon as it is full, so there is always room on entry. Writing 200
    // KiB at once flushes 128 KiB and leaves 72 KiB waiting.
    if (used_ == buffer_.size()) Flush();
  }
}

void OutFile::Flush() {
  WriteAll(fd_, buffer_.data(), used_, path_);
  used_ = 0;
}

void OutFile::Close() {
  Flush();
  CloseOrFail(fd_, path_);
  fd_ = -1;
}

InFile::InFile(const std::string& path) : fd_(OpenOrFail(path, O_RDONLY)), path_(path) {}

InFile::~InFile() { ::close(fd_); }

bool InFile::ReadAt(uint64_t offset, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t got = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read " + path_);
    // The file ended early; the bytes read so far remain in data.
    if (got == 0) return false;
    bytes += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void CopyFilesForSetup(const std::string& from, const std::string& to) {
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(from)) {
    // Subdirectories are skipped, and a name already present in the target makes copy_file throw.
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), to / entry.path().filename());
  }
}

void SyncFileSystem(const std::string& path) {
  int fd = OpenOrFail(path, O_RDONLY | O_DIRECTORY);
  if (::syncfs(fd) != 0) Fail("syncfs " + path);
  ::close(fd);
}

std::string FileSystemType(const std::string& path) {
  struct statfs info;
  if (::statfs(path.c_str(), &info) != 0) Fail("statfs " + path);
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs (fsync costs nothing)";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

}  // namespace bench
