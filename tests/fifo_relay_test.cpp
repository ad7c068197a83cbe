// SPDX-License-Identifier: GPL-3.0-or-later
// A recording's FIFO passed on by a thread of its own: a reader that keeps up
// gets every byte in order; one that stops is given up after its time, and
// the writer never waits for it.
#include "platform/files/fifo_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/disk.h"

namespace cw::test {
namespace {

using namespace std::chrono_literals;

// Writes all of `bytes` to the relay's non-blocking end, as an encoder would,
// retrying while the relay takes them on; false if it had no room for long.
bool writeAll(FifoRelay& r, const std::string& bytes) {
  std::size_t done = 0;
  for (int tries = 0; done < bytes.size() && tries < 100000; ++tries) {
    const ssize_t n = ::write(r.writeFd(), bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else std::this_thread::sleep_for(100us);
  }
  return done == bytes.size();
}

TEST(FifoRelay, AReaderThatKeepsUpGetsEveryByteInOrder) {
  Deadline deadline(30);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  std::string sent;
  for (int i = 0; i < 200000; ++i) sent += static_cast<char>('a' + i % 26);
  {
    FifoRelay relay(fds[1], 5s);
    ASSERT_TRUE(writeAll(relay, sent));
    EXPECT_FALSE(relay.stalled());
  }  // the relay passes on what it holds, then closes the reader's pipe
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, sent);
}

TEST(FifoRelay, AReaderThatStopsIsGivenUpAndTheWriterNeverWaits) {
  Deadline deadline(30);  // a write that waited would hold the test here
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // nobody reads fds[0]
  {
    FifoRelay relay(fds[1], 200ms, 256 * 1024);
    const std::string block(64 * 1024, 'z');
    // More than the reader's pipe, the relay and its own pipe hold together.
    int full = 0;
    for (int i = 0; i < 200 && !relay.stalled(); ++i) {
      if (::write(relay.writeFd(), block.data(), block.size()) < 0) ++full;
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(relay.stalled()) << "a reader that took nothing is given up";
    // Given up, it takes and drops what comes: the writer still never waits.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(writeAll(relay, block));
  }
  ::close(fds[0]);
}

}  // namespace
}  // namespace cw::test
