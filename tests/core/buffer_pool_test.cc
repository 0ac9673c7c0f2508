// The spare buffers of closed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "core/buffer_pool.h"

namespace tidemark {
namespace {

// Checks that a buffer given back is handed out again, memory and contents alike, before a new
// zeroed one is made, and that each thread has a pool of its own. Data pointers tell a reused
// buffer from a new one.
TEST(BufferPoolTest, HandsOutWhatWasGivenBackBeforeAllocating) {
  BufferPool pool;
  std::vector<uint8_t> first = pool.Take(64);
  EXPECT_EQ(first, std::vector<uint8_t>(64, 0));
  first[0] = 7;
  const uint8_t* memory = first.data();
  pool.Give(std::move(first));
  pool.Give({});  // nothing to keep

  const std::vector<uint8_t> again = pool.Take(64);
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(again.size(), 64u);
  EXPECT_EQ(again[0], 7);  // as it was left: every user writes before it reads
  // The pool is empty again, since the empty vector was not kept, so this one is new and zeroed.
  EXPECT_EQ(pool.Take(64), std::vector<uint8_t>(64, 0));
}

TEST(BufferPoolTest, EachThreadDrawsOnItsOwn) {
  std::vector<uint8_t> given = BufferPool::OfThisThread().Take(32);
  const uint8_t* memory = given.data();
  BufferPool::OfThisThread().Give(std::move(given));
  const uint8_t* taken = nullptr;
  // Kept beyond the join, so the address compared below still belongs to a live buffer.
  std::vector<uint8_t> other;
  std::thread([&] {
    other = BufferPool::OfThisThread().Take(32);
    taken = other.data();
  }).join();
  EXPECT_NE(taken, memory);
  EXPECT_EQ(BufferPool::OfThisThread().Take(32).data(), memory);
}

}  // namespace
}  // namespace tidemark
