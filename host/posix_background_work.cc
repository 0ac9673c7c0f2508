#include "host/posix_background_work.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tidemark {

PosixBackgroundWork::~PosixBackgroundWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void PosixBackgroundWork::StartThread() {
  if (worker_.joinable()) return;
  // Stop signals stay with the thread that acts on them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  worker_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void PosixBackgroundWork::StartWriteOut(int fd, off_t offset, off_t length) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writeOuts_.size() >= kMostWaiting) return;  // left to the system
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return;
    writeOuts_.push_back({own, offset, length});
    StartThread();
  }
  wake_.notify_one();
}

bool PosixBackgroundWork::Release(int pin) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pins_.size() >= kMostWaiting) return false;
    pins_.push_back(pin);
    StartThread();
  }
  wake_.notify_one();
  return true;
}

void PosixBackgroundWork::WaitForReleases() {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return pins_.empty() && releasing_ == 0; });
}

void PosixBackgroundWork::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pins_.empty() || !writeOuts_.empty(); });
    if (pins_.empty() && writeOuts_.empty()) return;
    // All that waits is taken at once, so that the run seldom finds the lock held; releases
    // first, as an answer may be waiting for them.
    std::deque<int> pins;
    std::deque<WriteOut> writeOuts;
    pins.swap(pins_);
    writeOuts.swap(writeOuts_);
    releasing_ = pins.size();
    const bool start = !stopping_;
    lock.unlock();
    for (const int pin : pins) ::close(pin);
    if (!pins.empty()) {
      lock.lock();
      releasing_ = 0;
      lock.unlock();
      released_.notify_all();
    }
    for (const WriteOut& writeOut : writeOuts) {
#ifdef SYNC_FILE_RANGE_WRITE
      // Only started: waiting for it here would collect a write-out error that a sync must report.
      if (start) (void)::sync_file_range(writeOut.fd, writeOut.offset, writeOut.length, SYNC_FILE_RANGE_WRITE);
#else
      (void)start;  // no such call here: the write-out is the system's
#endif
      ::close(writeOut.fd);
    }
    lock.lock();
  }
}

}  // namespace tidemark
