// Writes of up to a page into a file that is already there, through a
// window of a shared mapping of it: a store each, where a write call each
// would cost a call per user record of a pass. Only the bytes given change,
// as with a write call, so bytes the board system writes beside them in the
// same page are kept. A file cut short under the window (by another process)
// makes the copy fail with a fault the window catches, not the run's end.
#pragma once

#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace tidemark {

class PosixMappedWindow {
 public:
  // The most bytes a write may have to go through the window: a page, which
  // holds a user record's whole last-read table; larger writes go by call.
  static constexpr std::size_t kMostBytes = 4096;

  PosixMappedWindow() = default;
  ~PosixMappedWindow();
  PosixMappedWindow(const PosixMappedWindow&) = delete;
  PosixMappedWindow& operator=(const PosixMappedWindow&) = delete;

  enum class Copy {
    kDone,
    kNotMapped,  // beyond the file's end, or no mapping to be had: the caller writes them
    kFault,      // the file is no longer there under the window
  };
  Copy Write(int fd, uint64_t offset, const void* data, std::size_t size);
  // The file open as fd is being closed.
  void Forget(int fd);

 private:
  bool MapAround(int fd, uint64_t offset, std::size_t size);
  void Unmap();

  int fd_ = -1;
  uint64_t offset_ = 0;
  std::size_t length_ = 0;
  char* bytes_ = nullptr;
  bool handling_ = false;  // the bus-error handler is ours
  struct sigaction previous_ {};
};

}  // namespace tidemark
