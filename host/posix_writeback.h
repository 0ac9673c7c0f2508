// Starts the write-out of bytes the run has written, on a thread of its own,
// so that the disk works while the run goes on and a later sync finds most
// of them written. It makes nothing durable and reports nothing: the syncs
// still do both (a write-out error stays recorded for the next sync to report,
// as a write-out only started does not collect it).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tidemark {

class PosixWriteback {
 public:
  PosixWriteback() = default;
  // Write-outs not yet started are left to the system.
  ~PosixWriteback();
  PosixWriteback(const PosixWriteback&) = delete;
  PosixWriteback& operator=(const PosixWriteback&) = delete;

  // Bytes [offset, offset + length) of the file open as fd; the file may be
  // closed at once, as the thread keeps a descriptor of its own until then.
  void Start(int fd, off_t offset, off_t length);

 private:
  struct Range {
    int fd;
    off_t offset;
    off_t length;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Range> ranges_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tidemark
