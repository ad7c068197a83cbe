// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/ptt_worker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/process/signals.h"
#include "support/held_port.h"

namespace cw::test {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<PttWorker> workerOn(const std::shared_ptr<HeldPortState>& s) {
  return std::make_unique<PttWorker>(std::make_unique<HeldPort>(s));
}

bool answeredAll(PttLine& line) {
  for (int i = 0; i < 2000; ++i) {
    const PttAnswer a = line.answer();
    if (a.answered == a.asked) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

// A flow that keys the line and then stops coming back (held up in a write,
// hung) leaves no carrier: the line unkeys itself at the time it was last
// given, says so in its answer, and keys again only when asked again.
TEST(PttWorker, AKeyedLineWhoseTimeRunsOutUnkeysItself) {
  auto s = std::make_shared<HeldPortState>();
  auto w = workerOn(s);
  w->ask(true);
  ASSERT_TRUE(answeredAll(*w));
  ASSERT_TRUE(w->answer().on);
  w->keyedNoLaterThan(std::chrono::steady_clock::now() + 30s);  // a flow that is alive
  w->keyedNoLaterThan(std::chrono::steady_clock::now() + 50ms);  // the last word before it stopped
  ASSERT_TRUE(s->waitFor([&] { return s->calls.size() == 2; })) << "never unkeyed";
  EXPECT_FALSE(s->calls.back());
  ASSERT_TRUE(readable(w->wakeFd(), 5000)) << "the flow is woken to take it";
  PttAnswer a = w->answer();
  EXPECT_EQ(a.unkeyedByItself, 1u);
  EXPECT_FALSE(a.on);
  EXPECT_EQ(a.answered, a.asked) << "no request of the flow's was lost or made up";
  w->ask(true);
  ASSERT_TRUE(answeredAll(*w));
  EXPECT_TRUE(w->answer().on) << "keyed again when asked";
  EXPECT_EQ(s->calls.size(), 3u) << "a stale time does not unkey the new stretch";
}

// What the port answers is what the flow reads back: the line as confirmed,
// unkeyed with the port's own words when it failed or threw.
TEST(PttWorker, AnswersAsThePortDidOnItsOwnThread) {
  struct Case {
    const char* name;
    std::string problem;
    bool throws;
    bool on;
  } cases[] = {
      {"keyed", "", false, true},
      {"failed", "rigctld at 127.0.0.1:4532: Communication timed out", false, false},
      {"threw", "the port threw", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<HeldPortState>();
    s->problem = c.problem;
    s->throws = c.throws;
    auto w = workerOn(s);
    ASSERT_GE(w->wakeFd(), 0);
    w->ask(true);
    ASSERT_TRUE(answeredAll(*w));
    const PttAnswer a = w->answer();
    EXPECT_EQ(a.asked, 1u);
    EXPECT_EQ(a.answered, 1u);
    EXPECT_EQ(a.on, c.on);
    EXPECT_EQ(a.problem, c.problem);
    EXPECT_TRUE(readable(w->wakeFd(), 5000)) << "an answer wakes the flow";
    std::lock_guard lock(s->m);
    EXPECT_EQ(s->calls, std::vector<bool>{true});
    EXPECT_NE(s->callThread, std::this_thread::get_id());
  }
}

// The flow asks and reads while the port keeps a request; the requests made
// meanwhile come down to the last one, taken up once the port answers.
TEST(PttWorker, NeitherAskNorAnswerWaitsForTheBusyPort) {
  auto s = std::make_shared<HeldPortState>();
  s->hold();
  auto w = workerOn(s);
  w->ask(true);
  ASSERT_TRUE(s->waitFor([&] { return s->waiting == 1; }));
  // Were the calls below to wait for the port, only this would end them.
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescue([&] {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(50ms);
    if (!done) {
      rescued = true;
      s->release();
    }
  });
  w->ask(false);
  w->ask(true);
  w->ask(false);
  const PttAnswer busy = w->answer();
  done = true;
  rescue.join();
  EXPECT_FALSE(rescued) << "the flow waited for the port";
  EXPECT_EQ(busy.asked, 4u);
  EXPECT_EQ(busy.answered, 0u);
  s->release();
  ASSERT_TRUE(answeredAll(*w));
  const PttAnswer a = w->answer();
  EXPECT_EQ(a.answered, 4u);
  EXPECT_FALSE(a.on);
  std::lock_guard lock(s->m);
  EXPECT_EQ(s->calls, (std::vector<bool>{true, false}));
}

// The signals that end the program are the flow's: the port's thread has them
// blocked, so that no handler runs there and every wait of the flow wakes. Its
// own faults it keeps, or a crash in the port would not unkey.
TEST(PttWorker, TheQuitSignalsGoToTheFlowAndTheFaultsStay) {
  auto s = std::make_shared<HeldPortState>();
  auto w = workerOn(s);
  w->ask(true);
  ASSERT_TRUE(answeredAll(*w));
  std::lock_guard lock(s->m);
  EXPECT_TRUE(s->quitSignalsBlocked);
  EXPECT_FALSE(s->faultsBlocked);
  sigset_t mine;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM)) << "the flow's own mask is left as it was";
}

// The end: the port's own destructor (which unkeys and closes it) runs on the
// port's thread, and a request still waiting is dropped, never keyed.
TEST(PttWorker, TheEndClosesThePortOnItsThread) {
  auto s = std::make_shared<HeldPortState>();
  auto w = workerOn(s);
  w->ask(true);
  ASSERT_TRUE(answeredAll(*w));
  w.reset();
  std::lock_guard lock(s->m);
  EXPECT_TRUE(s->destroyed);
  EXPECT_EQ(s->destroyThread, s->callThread);
  EXPECT_NE(s->destroyThread, std::this_thread::get_id());
}

// A port that never comes back: the end waits for it no longer than its
// bound, unkeys as a crash would (here: the action's byte into a pipe, which
// the port takes as its answer), and a keying asked for meanwhile is never made.
TEST(PttWorker, APortThatNeverAnswersHoldsTheEndOnlyItsBound) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto s = std::make_shared<HeldPortState>();
  s->hold();
  std::thread crashUnkey([&] {
    if (readable(fds[0], 20000)) {
      char byte = 0;
      [[maybe_unused]] const ssize_t n = ::read(fds[0], &byte, 1);
      s->release();
    }
  });
  CrashUnkey u;
  u.kind = CrashUnkey::Kind::Write;
  u.fd = fds[1];
  u.bytes[0] = 'T';
  u.size = 1;
  armCrashUnkey(u);
  auto w = workerOn(s);
  w->ask(false);
  ASSERT_TRUE(s->waitFor([&] { return s->waiting == 1; }));
  w->ask(true);
  w.reset();
  crashUnkey.join();
  // Let go by the unkey, the port ends on its own thread, the keying undone.
  ASSERT_TRUE(s->waitFor([&] { return s->destroyed; }));
  std::lock_guard lock(s->m);
  EXPECT_EQ(s->calls, std::vector<bool>{false});
  disarmCrashUnkey();
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace cw::test
