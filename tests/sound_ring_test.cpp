// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/sound_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace cw {
namespace {

// A value whose halves must always agree: a torn or stale slot shows.
struct Item {
  std::uint64_t seq = 0;
  std::uint64_t check = ~std::uint64_t{0};
};
Item itemOf(std::uint64_t n) { return {n, ~n}; }

TEST(SpscRing, FullAtItsCapacityAndFirstInFirstOutAcrossTheWrap) {
  SpscRing<Item, 4> ring;
  Item out;
  EXPECT_FALSE(ring.pop(out)) << "empty";
  std::uint64_t pushed = 0, popped = 0;
  // Filled and emptied unevenly, so that head and tail wrap at every slot.
  for (int round = 0; round < 25; ++round) {
    while (ring.push(itemOf(pushed))) ++pushed;
    EXPECT_EQ(pushed - popped, 4u) << "full after exactly four";
    EXPECT_FALSE(ring.push(itemOf(999))) << "still full";
    const int take = 1 + round % 4;
    for (int i = 0; i < take; ++i) {
      ASSERT_TRUE(ring.pop(out));
      EXPECT_EQ(out.seq, popped);
      EXPECT_EQ(out.check, ~popped);
      ++popped;
    }
  }
  while (ring.pop(out)) {
    EXPECT_EQ(out.seq, popped);
    ++popped;
  }
  EXPECT_EQ(popped, pushed);
  EXPECT_GT(pushed, 40u);
}

// One producer, one consumer, as the program and the audio callback use it: a
// million items through eight slots arrive whole, once each, in order. The
// consumer starts only once the producer has found the ring full.
TEST(SpscRing, TwoThreadsPassEveryItemOnceInOrder) {
  constexpr std::uint64_t kItems = 1000000;
  SpscRing<Item, 8> ring;
  std::atomic<bool> foundFull{false};
  std::uint64_t fullCount = 0;
  std::thread producer([&] {
    for (std::uint64_t n = 0; n < kItems; ++n) {
      while (!ring.push(itemOf(n))) {
        ++fullCount;
        foundFull.store(true, std::memory_order_relaxed);
        std::this_thread::yield();
      }
    }
  });
  while (!foundFull.load(std::memory_order_relaxed)) std::this_thread::yield();
  std::uint64_t next = 0, torn = 0, outOfOrder = 0;
  Item out;
  while (next < kItems) {
    if (!ring.pop(out)) {
      std::this_thread::yield();
      continue;
    }
    torn += out.check != ~out.seq;
    outOfOrder += out.seq != next;
    next = out.seq + 1;
  }
  producer.join();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_FALSE(ring.pop(out)) << "nothing more than was pushed";
  EXPECT_GT(fullCount, 0u);
}

}  // namespace
}  // namespace cw
