#include "host/posix_writeback.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tidemark {

PosixWriteback::~PosixWriteback() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void PosixWriteback::Start(int fd, off_t offset, off_t length) {
  // Without a descriptor of its own the write-out is only left to the system.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges_.push_back({own, offset, length});
    if (!worker_.joinable()) {
      // Stop signals stay with the thread that acts on them.
      sigset_t all, previous;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &previous);
      worker_ = std::thread([this] { Run(); });
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
  }
  wake_.notify_one();
}

void PosixWriteback::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !ranges_.empty(); });
    if (ranges_.empty()) return;
    const Range range = ranges_.front();
    ranges_.pop_front();
    const bool start = !stopping_;
    lock.unlock();
    // Only started: waiting for it here would collect a write-out error the sync must report.
#ifdef SYNC_FILE_RANGE_WRITE
    if (start) (void)::sync_file_range(range.fd, range.offset, range.length, SYNC_FILE_RANGE_WRITE);
#else
    (void)start;  // no such call: the write-out is the system's
#endif
    ::close(range.fd);
    lock.lock();
  }
}

}  // namespace tidemark
