// Buffers of closed files, handed to the next file opened, so that a pass over
// many boards does not allocate and fault in fresh memory per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tidemark {

class BufferPool {
 public:
  // The calling thread's pool: every file of a thread draws on it, and no lock is needed.
  static BufferPool& OfThisThread();

  // A buffer of size bytes: one given back earlier when there is one (its bytes as they were left), else zeros.
  std::vector<uint8_t> Take(std::size_t size);
  // Keeps the buffer for a later Take; an empty one is dropped.
  void Give(std::vector<uint8_t> buffer);

 private:
  std::vector<std::vector<uint8_t>> spares_;
};

}  // namespace tidemark
