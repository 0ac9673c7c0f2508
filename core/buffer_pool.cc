// The spare buffers of closed files.
#include "core/buffer_pool.h"

#include <utility>

namespace tidemark {

BufferPool& BufferPool::OfThisThread() {
  thread_local BufferPool pool;
  return pool;
}

std::vector<uint8_t> BufferPool::Take(std::size_t size) {
  if (spares_.empty()) return std::vector<uint8_t>(size);
  // The spare given back last goes out first.
  std::vector<uint8_t> buffer = std::move(spares_.back());
  spares_.pop_back();
  // A spare of 512 bytes taken as 1024 keeps its old 512 and gains zeros; a larger one is cut to
  // size.
  buffer.resize(size);
  return buffer;
}

void BufferPool::Give(std::vector<uint8_t> buffer) {
  if (!buffer.empty()) spares_.push_back(std::move(buffer));
}

}  // namespace tidemark
