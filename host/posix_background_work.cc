#include "host/posix_background_work.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace tidemark {
namespace {

// While work keeps coming the thread looks for it this often, so that the run hands it over without
// a wake-up call (one per file is dear on a virtual machine); after a look that finds none it sleeps
// until it is called.
constexpr std::chrono::milliseconds kLookEvery{1};

}  // namespace

PosixBackgroundWork::~PosixBackgroundWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void PosixBackgroundWork::Handed(std::unique_lock<std::mutex>& lock) {
  if (!worker_.joinable()) {
    // Stop signals stay with the thread that acts on them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    worker_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  const bool call = asleep_;
  lock.unlock();
  if (call) wake_.notify_one();
}

void PosixBackgroundWork::StartWriteOut(int fd, off_t offset, off_t length) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (writeOuts_.size() >= kMostWaiting) return;  // left to the system
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  writeOuts_.push_back({own, offset, length});
  Handed(lock);
}

bool PosixBackgroundWork::Release(int pin) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (pins_.size() >= kMostWaiting) return false;
  pins_.push_back(pin);
  Handed(lock);
  return true;
}

void PosixBackgroundWork::WaitForReleases() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (pins_.empty() && releasing_ == 0) return;
  wake_.notify_one();
  released_.wait(lock, [this] { return pins_.empty() && releasing_ == 0; });
}

void PosixBackgroundWork::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  bool found = true;
  for (;;) {
    const auto waiting = [this] { return stopping_ || !pins_.empty() || !writeOuts_.empty(); };
    if (found) {
      wake_.wait_for(lock, kLookEvery, waiting);
    } else {
      asleep_ = true;
      wake_.wait(lock, waiting);
      asleep_ = false;
    }
    found = !pins_.empty() || !writeOuts_.empty();
    if (!found) {
      if (stopping_) return;
      continue;
    }
    // All that waits is taken at once; releases first, as an answer may be waiting for them.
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
