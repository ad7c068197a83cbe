// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one loop: what is registered runs at a step for the reason it
// was registered with, in the order registered; a sleep ends for a descriptor,
// a moment of what is heard or a moment of real time, and for nothing else.
#include "platform/loop/event_loop.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_watch.h"
#include "platform/loop/poller.h"
#include "support/disk.h"
#include "support/sim.h"

namespace cw::test {
namespace {

using Why = EventLoop::Why;

// A clock whose waits sleep on the poller, as the real one does, with no
// sound device: real time is all it knows.
class PollerClock final : public Clock {
 public:
  explicit PollerClock(Poller& p) : poller_(p), start_(std::chrono::steady_clock::now()) {}
  Periods now() override {
    return periodsOfSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
  }
  void waitUntil(Periods t) override {
    const Periods n = now();
    if (n >= t) return;
    const auto ns = static_cast<long long>(double(t - n) * kPeriodSeconds * 1e9);
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    poller_.sleep(&ts, -1);
  }
  void waitForInput() override { poller_.sleep(nullptr, -1); }

 private:
  Poller& poller_;
  std::chrono::steady_clock::time_point start_;
};

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds) ::close(fd);
  }
};

TEST(EventLoop, RunsWhatIsRegisteredAtEveryStepInOrderAndWhatComesLastLast) {
  SimClock clock;
  EventLoop loop(clock, nullptr);
  std::string ran;
  loop.add({.name = "last", .run = [&](const Why&) { ran += "z"; }, .everyStep = true, .atEnd = true});
  loop.add({.name = "first", .run = [&](const Why& w) { ran += w.step ? "a" : "?"; }, .everyStep = true});
  loop.add({.name = "never", .run = [&](const Why&) { ran += "!"; }});
  loop.add({.name = "second", .run = [&](const Why&) { ran += "b"; }, .everyStep = true});
  loop.beforeSleep("before", [&] { ran += "s"; });
  loop.step();
  loop.step();
  EXPECT_EQ(ran, "abzabz");
  const std::vector<std::string> listing = loop.listing();
  ASSERT_EQ(listing.size(), 5u);
  EXPECT_EQ(listing[0], "first: every step");
  EXPECT_EQ(listing[2], "second: every step");
  EXPECT_EQ(listing[3], "last: every step");
  EXPECT_EQ(listing[4], "before: before every sleep");
}

TEST(EventLoop, AHeardMomentEndsASleepAndItsRegistrationRunsAtTheNextStep) {
  SimClock clock;
  EventLoop loop(clock, nullptr);
  Periods due = 500;
  std::vector<Periods> ranAt;
  loop.add({.name = "edge",
            .run = [&](const Why& w) {
              EXPECT_TRUE(w.due);
              ranAt.push_back(clock.now());
              due = kNever;
            },
            .heard = [&](Periods) { return due; }});
  loop.step();
  EXPECT_TRUE(ranAt.empty()) << "not before its moment";
  loop.sleepForInput();
  EXPECT_EQ(clock.now(), 500u) << "the wait for input ended at the heard moment";
  loop.step();
  EXPECT_EQ(ranAt, std::vector<Periods>{500});
  // Nothing due: the wait is for input alone, and the simulated world has none.
  EXPECT_THROW(loop.sleepForInput(), SimEnded);
}

TEST(EventLoop, ASleepUntilARealMomentEndsSoonerForAHeardOne) {
  for (const Periods heard : {Periods{300}, Periods{2000}, kNever}) {
    SCOPED_TRACE(heard);
    SimClock clock;
    EventLoop loop(clock, nullptr);
    loop.add({.name = "edge", .run = [](const Why&) {}, .heard = [&](Periods) { return heard; }});
    loop.sleepUntil(1000);
    EXPECT_EQ(clock.now(), std::min<Periods>(heard, 1000));
  }
}

TEST(EventLoop, ADescriptorsInputRunsItsRegistrationOnceAndAnEventFdIsDrained) {
  Poller poller;
  PollerClock clock(poller);
  EventLoop loop(clock, &poller);
  Pipe keys;
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(wake, 0);
  int keysRead = 0, woken = 0, steps = 0;
  loop.add({.name = "keys",
            .run =
                [&](const Why& w) {
                  ++steps;
                  if (!w.readable) return;
                  char c;
                  while (::read(keys.fds[0], &c, 1) == 1) ++keysRead;
                },
            .everyStep = true,
            .fds = {keys.fds[0]}});
  loop.add({.name = "answers", .run = [&](const Why& w) { woken += w.readable; }, .fds = {wake}, .drain = true});
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The keys first: the sleep ends for them, whenever the eventfd follows.
    EXPECT_EQ(::write(keys.fds[1], "ab", 2), 2);
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(wake, &one, sizeof one), 8);
  });
  loop.sleepForInput();  // returns only for input: nothing else is registered
  other.join();
  loop.step();
  loop.step();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(keysRead, 2);
  EXPECT_LE(woken, 1);
  if (woken == 0) {  // the eventfd's write came after the sleep ended: the next one finds it
    loop.sleepForInput();
    loop.step();
  }
  EXPECT_EQ(woken, 1) << "once per wake-up";
  std::uint64_t left = 0;
  EXPECT_EQ(::read(wake, &left, sizeof left), -1) << "the loop drained it";
  EXPECT_EQ(errno, EAGAIN);
  ::close(wake);
}

TEST(EventLoop, ARealTimeMomentEndsASleepThatNothingElseWouldEnd) {
  Poller poller;
  PollerClock clock(poller);
  EventLoop loop(clock, &poller);
  const SteadyTime soon = loop.now() + std::chrono::milliseconds(20);
  const SteadyTime later = loop.now() + std::chrono::hours(1);
  int ranSoon = 0, ranLater = 0;
  loop.add({.name = "soon",
            .run = [&](const Why& w) { ranSoon += w.due; },
            .at = [&] { return ranSoon ? kNoTime : soon; },
            .slack = std::chrono::milliseconds(30)});
  loop.add({.name = "later", .run = [&](const Why&) { ++ranLater; }, .at = [&] { return later; }});
  while (loop.now() < soon) loop.sleepForInput();  // each sleep ends by the moment and its time to spare
  loop.step();
  EXPECT_EQ(ranSoon, 1);
  EXPECT_EQ(ranLater, 0);
  EXPECT_LE(poller.sleeps(), 3u) << "no sleep ended before its time without cause";
}

// The inhibit file's watch: a change of that file wakes the loop, whether it
// is written, replaced by a rename or removed; another file's change is not its.
TEST(FileWatch, SaysWhenTheFileChangesAndNotForOtherFiles) {
  TempDir dir;
  FileWatch watch(dir.path, "INHIBIT.TXT");
  ASSERT_GE(watch.fd(), 0) << "inotify is there on Linux";
  const auto write = [&](const std::string& name) { writeFile(dir / name, "by the shell\n"); };
  EXPECT_FALSE(watch.changed());
  write("other");
  EXPECT_FALSE(watch.changed()) << "another file";
  write("INHIBIT.TXT");
  EXPECT_TRUE(watch.changed()) << "made";
  EXPECT_FALSE(watch.changed()) << "said once";
  write("INHIBIT.TXT.new");
  ASSERT_EQ(::rename((dir / "INHIBIT.TXT.new").c_str(), (dir / "INHIBIT.TXT").c_str()), 0);
  EXPECT_TRUE(watch.changed()) << "replaced";
  ASSERT_EQ(::unlink((dir / "INHIBIT.TXT").c_str()), 0);
  EXPECT_TRUE(watch.changed()) << "removed";
}

}  // namespace
}  // namespace cw::test
