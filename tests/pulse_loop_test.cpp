// SPDX-License-Identifier: GPL-3.0-or-later
// libpulse's main loop on the program's poller: the library's descriptors end
// the program's one sleep and are run after it (or only looked at when the
// program wakes anyway, while its input is quiet), its timers bound the sleep
// in the library's own time, its deferred calls run before the sleep, and
// nothing the library freed runs again. A real client context, with no server
// to reach, fails through the loop without holding it up.
#include "platform/sound/pulse_loop.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace cw {
namespace {

using Steady = std::chrono::steady_clock;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds) ::close(fd);
  }
  void put() { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
};

// What the library was told, through the API, by an event of each kind.
struct Seen {
  int inputs = 0;
  int timers = 0;
  int deferred = 0;
  int destroyed = 0;
  Steady::time_point timerAt{};
};

void onInput(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t f, void* u) {
  auto& s = *static_cast<Seen*>(u);
  if (f & PA_IO_EVENT_INPUT) {
    ++s.inputs;
    char c;
    while (::read(fd, &c, 1) == 1) {
    }
  }
}

void onTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* u) {
  auto& s = *static_cast<Seen*>(u);
  ++s.timers;
  s.timerAt = Steady::now();
}

double secondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

timespec seconds(double s) {
  const auto ns = static_cast<long long>(s * 1e9);
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

TEST(PulseLoop, InputEndsASleepAndItsEventRunsAfterIt) {
  Poller poller;
  PulseLoop loop(poller);
  Pipe p;
  Seen seen;
  loop.api()->io_new(loop.api(), p.fds[0], PA_IO_EVENT_INPUT, onInput, &seen);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p.put();
  });
  const auto t0 = Steady::now();
  const timespec most = seconds(20);
  poller.sleep(&most, -1);  // only the library's descriptor can end it soon
  writer.join();
  EXPECT_EQ(seen.inputs, 1);
  EXPECT_LT(secondsSince(t0), 5.0);
}

TEST(PulseLoop, QuietInputDoesNotEndASleepButIsReadWhenTheProgramWakes) {
  Poller poller;
  PulseLoop loop(poller);
  Pipe p;
  Seen seen;
  loop.api()->io_new(loop.api(), p.fds[0], PA_IO_EVENT_INPUT, onInput, &seen);
  loop.quietInput(true);
  p.put();
  const timespec limit = seconds(0.15);
  const auto t0 = Steady::now();
  poller.sleep(&limit, -1);
  EXPECT_GE(secondsSince(t0), 0.14) << "the waiting input did not end the sleep";
  EXPECT_EQ(seen.inputs, 1) << "it was read once the program woke";
  p.put();
  loop.look();
  EXPECT_EQ(seen.inputs, 2) << "looked at without a sleep";
  loop.quietInput(false);
  p.put();
  const timespec long_limit = seconds(5);
  const auto t1 = Steady::now();
  poller.sleep(&long_limit, -1);
  EXPECT_LT(secondsSince(t1), 4.0) << "heard again, input ends a sleep";
  EXPECT_EQ(seen.inputs, 3);
}

TEST(PulseLoop, ATimerBoundsTheSleepAndRunsOnce) {
  Poller poller;
  PulseLoop loop(poller);
  Seen seen;
  timeval tv;
  ::gettimeofday(&tv, nullptr);
  tv.tv_usec += 80000;
  if (tv.tv_usec >= 1000000) tv.tv_sec += 1, tv.tv_usec -= 1000000;
  const auto t0 = Steady::now();
  loop.api()->time_new(loop.api(), &tv, onTimer, &seen);
  const timespec most = seconds(5);
  for (int i = 0; i < 10 && seen.timers == 0; ++i) poller.sleep(&most, -1);
  ASSERT_EQ(seen.timers, 1);
  const double after = std::chrono::duration<double>(seen.timerAt - t0).count();
  EXPECT_GE(after, 0.07);
  EXPECT_LT(after, 2.0);
  const timespec limit = seconds(0.05);
  poller.sleep(&limit, -1);
  EXPECT_EQ(seen.timers, 1) << "a timer runs once unless set again";
}

TEST(PulseLoop, ATimerFreedOrMovedBeforeItIsDueDoesNotRunThen) {
  Poller poller;
  PulseLoop loop(poller);
  Seen seen;
  timeval soon;
  ::gettimeofday(&soon, nullptr);
  pa_mainloop_api* api = loop.api();
  pa_time_event* freed = api->time_new(api, &soon, onTimer, &seen);
  api->time_set_destroy(freed, [](pa_mainloop_api*, pa_time_event*, void* u) { ++static_cast<Seen*>(u)->destroyed; });
  api->time_free(freed);
  EXPECT_EQ(seen.destroyed, 1);
  pa_time_event* moved = api->time_new(api, &soon, onTimer, &seen);
  timeval later = soon;
  later.tv_sec += 3600;
  api->time_restart(moved, &later);
  const timespec limit = seconds(0.05);
  poller.sleep(&limit, -1);
  EXPECT_EQ(seen.timers, 0);
}

TEST(PulseLoop, DeferredCallsRunBeforeTheSleepAndAnEnabledOneKeepsItShort) {
  Poller poller;
  PulseLoop loop(poller);
  Seen seen;
  pa_mainloop_api* api = loop.api();
  pa_defer_event* d = api->defer_new(
      api,
      [](pa_mainloop_api* a, pa_defer_event* e, void* u) {
        ++static_cast<Seen*>(u)->deferred;
        a->defer_enable(e, 0);
      },
      &seen);
  const timespec limit = seconds(0.1);
  poller.sleep(&limit, -1);
  EXPECT_EQ(seen.deferred, 1) << "run once, then it turned itself off";
  api->defer_enable(d, 1);
  loop.runDeferred();
  EXPECT_EQ(seen.deferred, 2) << "run at once when asked";
  // One that stays on keeps every sleep short: there is work to do.
  api->defer_new(api, [](pa_mainloop_api*, pa_defer_event*, void* u) { ++static_cast<Seen*>(u)->deferred; }, &seen);
  const timespec long_limit = seconds(5);
  const auto t0 = Steady::now();
  poller.sleep(&long_limit, -1);
  EXPECT_LT(secondsSince(t0), 4.0);
}

TEST(PulseLoop, AnEventFreedByAnotherInTheSameWakeDoesNotRun) {
  Poller poller;
  PulseLoop loop(poller);
  Pipe a, b;
  struct Pair {
    pa_io_event* other = nullptr;
    int runs = 0;
  } first, second;
  const auto freeOther = [](pa_mainloop_api* api, pa_io_event*, int fd, pa_io_event_flags_t, void* u) {
    auto& me = *static_cast<Pair*>(u);
    ++me.runs;
    char c;
    while (::read(fd, &c, 1) == 1) {
    }
    if (me.other) api->io_free(me.other);
    me.other = nullptr;
  };
  pa_mainloop_api* api = loop.api();
  pa_io_event* ea = api->io_new(api, a.fds[0], PA_IO_EVENT_INPUT, freeOther, &first);
  pa_io_event* eb = api->io_new(api, b.fds[0], PA_IO_EVENT_INPUT, freeOther, &second);
  first.other = eb;
  second.other = ea;
  a.put();
  b.put();
  const timespec limit = seconds(1);
  poller.sleep(&limit, -1);
  EXPECT_EQ(first.runs + second.runs, 1) << "the one freed first never ran";
}

// A client of the real library on this loop: with no server at the address
// it fails, through the loop, at once, and the program's sleeps stay short.
TEST(PulseLoop, AClientWithNoServerFailsThroughTheLoopWithoutHoldingItUp) {
  Poller poller;
  PulseLoop loop(poller);
  const std::string nowhere = "unix:/nonexistent/cwstation-test/native";
  pa_context* c = pa_context_new(loop.api(), "cwstation-test");
  ASSERT_NE(c, nullptr);
  int state = PA_CONTEXT_UNCONNECTED;
  pa_context_set_state_callback(
      c, [](pa_context* ctx, void* u) { *static_cast<int*>(u) = pa_context_get_state(ctx); }, &state);
  const auto t0 = Steady::now();
  if (pa_context_connect(c, nowhere.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const timespec limit = seconds(0.5);
    for (int i = 0; i < 20 && state != PA_CONTEXT_FAILED; ++i) poller.sleep(&limit, -1);
    EXPECT_EQ(state, PA_CONTEXT_FAILED);
  }
  EXPECT_LT(secondsSince(t0), 5.0);
  pa_context_disconnect(c);
  pa_context_unref(c);
}

// The library's own clock for timers (pa_context_rttime_new) is read as the
// library means it: a timer 80 ms away runs in about 80 ms.
TEST(PulseLoop, TheLibrarysMonotonicTimersRunWhenTheyAreDue) {
  Poller poller;
  PulseLoop loop(poller);
  pa_context* c = pa_context_new(loop.api(), "cwstation-test");
  ASSERT_NE(c, nullptr);
  Seen seen;
  const auto t0 = Steady::now();
  pa_time_event* e = pa_context_rttime_new(c, pa_rtclock_now() + 80000, onTimer, &seen);
  ASSERT_NE(e, nullptr);
  const timespec limit = seconds(5);
  for (int i = 0; i < 10 && seen.timers == 0; ++i) poller.sleep(&limit, -1);
  ASSERT_EQ(seen.timers, 1);
  const double after = std::chrono::duration<double>(seen.timerAt - t0).count();
  EXPECT_GE(after, 0.075);
  EXPECT_LT(after, 5.0);
  loop.api()->time_free(e);
  pa_context_unref(c);
}

}  // namespace
}  // namespace cw
