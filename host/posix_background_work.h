// Work of the POSIX host that no answer waits for, done on a thread of its
// own while the run goes on:
// - the write-out of bytes written, started so that the disk works meanwhile
//   and a later sync finds most of them written. It makes nothing durable
//   and reports nothing: the syncs still do both (a write-out that is only
//   started leaves an error for them to report);
// - the release of a removed or replaced file's storage, which the system
//   does when the last descriptor of the file goes.
// A few of each wait at most; beyond that the run does the work itself, as
// every waiting one holds a descriptor.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tidemark {

class PosixBackgroundWork {
 public:
  PosixBackgroundWork() = default;
  // Write-outs not yet started are left to the system; storage waiting is released.
  ~PosixBackgroundWork();
  PosixBackgroundWork(const PosixBackgroundWork&) = delete;
  PosixBackgroundWork& operator=(const PosixBackgroundWork&) = delete;

  // Bytes [offset, offset + length) of the file open as fd, which may be
  // closed at once: the thread takes a descriptor of its own.
  void StartWriteOut(int fd, off_t offset, off_t length);
  // Takes pin, a descriptor of a file whose name is gone, and closes it; false when it is not taken.
  bool Release(int pin);
  // Returns once every storage handed to Release is released, for an answer that counts it.
  void WaitForReleases();

 private:
  struct WriteOut {
    int fd;
    off_t offset;
    off_t length;
  };
  static constexpr std::size_t kMostWaiting = 32;
  void Run();
  // After work is added with lock held: starts the thread, or calls it if it sleeps; lets go of lock.
  void Handed(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;      // work for the thread, or its end
  std::condition_variable released_;  // a release done
  std::deque<WriteOut> writeOuts_;
  std::deque<int> pins_;
  std::size_t releasing_ = 0;  // taken off pins_, not yet all closed
  bool asleep_ = false;  // waiting to be called, not looking from time to time
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tidemark
