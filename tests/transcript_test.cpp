// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "program/transcript.h"
#include "platform/abandon.h"
#include "platform/process/signals.h"

namespace cw {
namespace {

struct Pipe {
  Pipe() {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    closeRead();
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void closeRead() {
    if (fds[0] >= 0) ::close(fds[0]);
    fds[0] = -1;
  }
  std::string drain() {
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  int fds[2] = {-1, -1};
};

TEST(Transcript, EveryLineAsItIsEachWithItsEnd) {
  Pipe p;
  Transcript t{p.fds[1], nullptr, {}};
  auto sink = transcriptSink(t);
  sink("12:00:00");
  sink("");
  sink("CQ CQ \xDB");  // the screen's block, in UTF-8
  EXPECT_EQ(p.drain(), "12:00:00\n\nCQ CQ \xE2\x96\x88\n");
}

TEST(Transcript, AnOutputThatStopsTakingLinesEndsTheRunOnce) {
  // A closed pipe (the reader has left) and a full disk.
  for (const bool full : {false, true}) {
    Pipe p;
    int fd = p.fds[1];
    if (full) {
      fd = ::open("/dev/full", O_WRONLY);
      ASSERT_GE(fd, 0);
    } else {
      p.closeRead();
    }
    ignoreWriteSignals();  // as the program does: a write error, not the end
    Transcript t{fd, nullptr, {}};
    auto sink = transcriptSink(t);
    try {
      sink("DE TEST  -  12:00:00");
      ADD_FAILURE() << "the lost output did not end the run";
    } catch (const Abandon& a) {
      EXPECT_EQ(a.reason, Abandon::Reason::OutputLost);
      EXPECT_EQ(a.status, 1);
    }
    EXPECT_EQ(t.problem, full ? "No space left on device" : "Broken pipe");
    // Lines handed over while the run unwinds are dropped, without a second end.
    EXPECT_NO_THROW(sink("DE TE"));
    if (full) ::close(fd);
  }
}

TEST(Transcript, AQuitSignalEndsAWaitForAReaderThatStalled) {
  Pipe p;  // nobody reads: once its buffer is full, a write would wait for ever
  SignalPipe signals;
  Transcript t{p.fds[1], &signals, {}};
  const std::string line(1000, 'E');
  int written = 0;
  // The pipe's buffer fills; then the signal comes while the writer waits.
  ::alarm(1);
  struct sigaction sa {}, old {};
  sa.sa_handler = [](int) { std::raise(SIGTERM); };
  ::sigaction(SIGALRM, &sa, &old);
  while (caughtQuitSignal() == 0 && written < 10000) {
    EXPECT_TRUE(writeTranscriptLine(t, line));
    ++written;
  }
  ::sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(caughtQuitSignal(), SIGTERM);
  EXPECT_LT(written, 10000);
  EXPECT_EQ(t.problem, "");  // the output did not fail: the program is ending
}

}  // namespace
}  // namespace cw
