// SPDX-License-Identifier: GPL-3.0-or-later
// Output for a reader that may stop reading: never waited for, lines dropped
// and said while the queue is full, said again when it drains; a reader that
// left is an error the writer is told.
#include "platform/files/queued_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/process/signals.h"
#include "support/disk.h"

namespace cw::test {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds) if (fd >= 0) ::close(fd);
  }
  std::string drain() {
    std::string got;
    const int flags = ::fcntl(fds[0], F_GETFL);
    ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::fcntl(fds[0], F_SETFL, flags);
    return got;
  }
};

TEST(QueuedOutput, AReaderThatStopsReadingCostsLinesNotTheWriter) {
  Deadline deadline(20);  // a write that waited would hold the test here
  Pipe p;
  QueuedOutput out(p.fds[1], "standard output", 8192);
  const std::string line(100, 'x');
  // Fill the pipe (64 KiB) and the queue; nobody reads.
  int pushed = 0;
  while (out.dropped() == 0) {
    out.push(line + "\n");
    EXPECT_EQ(out.writeSome(), 0);
    ++pushed;
    ASSERT_LT(pushed, 100000);
  }
  EXPECT_TRUE(out.waitingForRoom());
  EXPECT_EQ(out.takeNews(), "standard output is not read: 1 line dropped");
  EXPECT_EQ(out.takeNews(), std::nullopt) << "said once";
  for (int i = 0; i < 4; ++i) out.push(line + "\n");
  EXPECT_EQ(out.dropped(), 5u);
  // The reader comes back: the queue drains, in order, and that is said.
  std::string got;
  while (out.waiting()) {
    got += p.drain();
    EXPECT_EQ(out.writeSome(), 0);
  }
  got += p.drain();
  EXPECT_EQ(got.size(), (pushed - 1) * (line.size() + 1)) << "every line not dropped, whole";
  EXPECT_EQ(out.takeNews(), "standard output is read again: 5 lines dropped meanwhile");
  EXPECT_EQ(out.takeNews(), std::nullopt);
}

TEST(QueuedOutput, AReaderThatLeftIsTheWritersError) {
  ignoreWriteSignals();
  Pipe p;
  QueuedOutput out(p.fds[1], "standard output");
  ::close(p.fds[0]);
  p.fds[0] = -1;
  out.push("ID DE TEST\n");
  EXPECT_EQ(out.writeSome(), EPIPE);
  EXPECT_FALSE(out.waiting()) << "nothing more is kept for it";
  out.push("more\n");
  EXPECT_FALSE(out.waiting());
}

TEST(QueuedOutput, AtTheEndWhatIsQueuedWaitsOnlySoLongForItsReader) {
  Deadline deadline(20);
  Pipe p;
  QueuedOutput out(p.fds[1], "standard error", 1 << 20);
  const std::string line(4000, 'y');
  for (int i = 0; i < 40; ++i) out.push(line);  // more than the pipe holds
  out.writeSome();
  EXPECT_FALSE(out.flush(0.2)) << "nobody reads: given up after its time";
  EXPECT_TRUE(out.waiting());
}

}  // namespace
}  // namespace cw::test
