#include "host/posix_mapped_window.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tidemark {
namespace {

// Small, so that the pages it holds add little to the run's memory.
constexpr uint64_t kWindowBytes = 256 * 1024;

// The copy under way through a window of this thread, if any.
thread_local sigjmp_buf* copying = nullptr;

extern "C" void OnBusError(int signal) {
  if (copying != nullptr) siglongjmp(*copying, 1);
  // Not a window's: what the signal does without a handler.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Copies, or false when a page under to is gone.
bool CopyCaught(char* to, const void* from, std::size_t size) {
  sigjmp_buf jump;
  // The signal mask is not kept (a call each time): a fault, the rare case, unblocks the signal itself.
  if (sigsetjmp(jump, 0) != 0) {
    copying = nullptr;
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    return false;
  }
  copying = &jump;
  // The handler reads it: the stores stay, in order around the copy.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copying = nullptr;
  return true;
}

}  // namespace

PosixMappedWindow::~PosixMappedWindow() {
  Unmap();
  if (handling_) sigaction(SIGBUS, &previous_, nullptr);
}

void PosixMappedWindow::Unmap() {
  if (bytes_ != nullptr) ::munmap(bytes_, length_);
  fd_ = -1;
  bytes_ = nullptr;
  length_ = 0;
}

void PosixMappedWindow::Forget(int fd) {
  if (fd == fd_) Unmap();
}

bool PosixMappedWindow::MapAround(int fd, uint64_t offset, std::size_t size) {
  Unmap();
#ifndef __linux__
  // Elsewhere a file's sync need not write what went through a mapping of it.
  (void)fd, (void)offset, (void)size;
  return false;
#endif
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const uint64_t fileBytes = static_cast<uint64_t>(info.st_size);
  // A mapping begins on a page of the host's own size.
  static const auto pageBytes = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t start = offset / pageBytes * pageBytes;
  if (offset + size > fileBytes) return false;
  const uint64_t length = std::min(kWindowBytes, fileBytes - start);
  if (offset + size > start + length) return false;
  void* bytes = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
  if (bytes == MAP_FAILED) return false;
  if (!handling_) {
    struct sigaction action {};
    action.sa_handler = OnBusError;
    sigemptyset(&action.sa_mask);
    handling_ = sigaction(SIGBUS, &action, &previous_) == 0;
    if (!handling_) {
      ::munmap(bytes, length);
      return false;
    }
  }
  fd_ = fd;
  offset_ = start;
  length_ = length;
  bytes_ = static_cast<char*>(bytes);
  return true;
}

PosixMappedWindow::Copy PosixMappedWindow::Write(int fd, uint64_t offset, const void* data, std::size_t size) {
  const bool inside = fd == fd_ && offset >= offset_ && offset + size <= offset_ + length_;
  if (!inside && !MapAround(fd, offset, size)) return Copy::kNotMapped;
  if (CopyCaught(bytes_ + (offset - offset_), data, size)) return Copy::kDone;
  Unmap();
  return Copy::kFault;
}

}  // namespace tidemark
