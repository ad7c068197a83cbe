// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/pulse_loop.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>

namespace cw {

// Implements libpulse's main loop API on top of the program's poller. The constructor fills the
// API table with functions that keep the library's events in three lists, and the library gets
// each struct's address back as its opaque handle. Around a sleep, prepare() runs deferred calls,
// hands over descriptors and returns the next due time; dispatch() then runs descriptors, timers
// and deferred calls in that order. Callbacks may create or free events while a list is being
// walked, so freeing only marks an event dead, and sweep() erases it once running_ is back to
// zero.
struct PulseLoop::Io {
  PulseLoop* loop;
  int fd;
  pa_io_event_flags_t events;
  pa_io_event_cb_t run;
  void* userdata;
  pa_io_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

struct PulseLoop::Timer {
  PulseLoop* loop;
  SteadyTime at;  // kNoTime: not set
  timeval given;  // as the library gave it, handed back when it runs
  pa_time_event_cb_t run;
  void* userdata;
  pa_time_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

struct PulseLoop::Deferred {
  PulseLoop* loop;
  bool enabled = true;
  pa_defer_event_cb_t run;
  void* userdata;
  pa_defer_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

namespace {

using Io = PulseLoop::Io;
using Timer = PulseLoop::Timer;
using Deferred = PulseLoop::Deferred;

// The library marks a time of its monotonic clock (CLOCK_MONOTONIC, which is
// also the steady clock's here) by this bit of tv_usec, as its own main loops
// read it; a time without it is of the wall clock.
constexpr long kMonotonicBit = 1L << 30;

// A wall-clock time is turned into its distance from now and laid on the steady clock: one 3 s
// ahead stays 3 s ahead even if the wall clock is set meanwhile. Null gives kNoTime, an unset
// timer.
SteadyTime timeOf(const timeval* tv) {
  if (!tv) return kNoTime;
  using namespace std::chrono;
  // Microseconds stay below 1000000, so bit 30 cannot clash with them: tv_sec 12 with tv_usec 2^30
  // + 500000 is 12.5 s on the steady clock.
  if (tv->tv_usec & kMonotonicBit) {
    return SteadyTime(duration_cast<SteadyTime::duration>(seconds(tv->tv_sec) + microseconds(tv->tv_usec & ~kMonotonicBit)));
  }
  const auto wall = system_clock::time_point(duration_cast<system_clock::duration>(seconds(tv->tv_sec) + microseconds(tv->tv_usec)));
  return steady_clock::now() + duration_cast<SteadyTime::duration>(wall - system_clock::now());
}

short pollEvents(pa_io_event_flags_t f) {
  return static_cast<short>(((f & PA_IO_EVENT_INPUT) ? POLLIN : 0) | ((f & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0));
}

// POLLNVAL, a descriptor that is not open, is passed on as a hangup. poll() reports it, POLLHUP
// and POLLERR unasked, which is why pollEvents() has no bits for them.
pa_io_event_flags_t ioFlags(short revents) {
  return static_cast<pa_io_event_flags_t>(((revents & POLLIN) ? PA_IO_EVENT_INPUT : 0) |
                                          ((revents & POLLOUT) ? PA_IO_EVENT_OUTPUT : 0) |
                                          ((revents & (POLLHUP | POLLNVAL)) ? PA_IO_EVENT_HANGUP : 0) |
                                          ((revents & POLLERR) ? PA_IO_EVENT_ERROR : 0));
}

PulseLoop& loopOf(pa_mainloop_api* a) { return *static_cast<PulseLoop*>(a->userdata); }
// The library's event types are opaque handles over the structs above; T must be the kind that the
// matching *_new function made.
template <typename T, typename E>
T& eventOf(E* e) {
  return *reinterpret_cast<T*>(e);
}

}  // namespace

PulseLoop::PulseLoop(Poller& poller) : poller_(poller) {
  api_.userdata = this;
  api_.io_new = [](pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                   void* userdata) -> pa_io_event* {
    PulseLoop& l = loopOf(a);
    // Held by pointer because the address is the library's handle: it must not move when the
    // vector grows.
    l.io_.push_back(std::make_unique<Io>(Io{&l, fd, events, cb, userdata}));
    return reinterpret_cast<pa_io_event*>(l.io_.back().get());
  };
  api_.io_enable = [](pa_io_event* e, pa_io_event_flags_t events) { eventOf<Io>(e).events = events; };
  api_.io_free = [](pa_io_event* e) {
    Io& io = eventOf<Io>(e);
    // Marked dead before the destroy callback, so that nothing run from there dispatches it again.
    // sweep() comes last, since it may delete the struct.
    io.dead = true;
    if (io.destroy) io.destroy(io.loop->api(), e, io.userdata);
    io.loop->sweep();
  };
  api_.io_set_destroy = [](pa_io_event* e, pa_io_event_destroy_cb_t cb) { eventOf<Io>(e).destroy = cb; };
  api_.time_new = [](pa_mainloop_api* a, const timeval* tv, pa_time_event_cb_t cb, void* userdata) -> pa_time_event* {
    PulseLoop& l = loopOf(a);
    l.timers_.push_back(std::make_unique<Timer>(Timer{&l, timeOf(tv), tv ? *tv : timeval{}, cb, userdata}));
    return reinterpret_cast<pa_time_event*>(l.timers_.back().get());
  };
  api_.time_restart = [](pa_time_event* e, const timeval* tv) {
    Timer& t = eventOf<Timer>(e);
    // A null time disarms the timer and leaves `given` as it was.
    t.at = timeOf(tv);
    if (tv) t.given = *tv;
  };
  api_.time_free = [](pa_time_event* e) {
    Timer& t = eventOf<Timer>(e);
    t.dead = true;
    if (t.destroy) t.destroy(t.loop->api(), e, t.userdata);
    t.loop->sweep();
  };
  api_.time_set_destroy = [](pa_time_event* e, pa_time_event_destroy_cb_t cb) { eventOf<Timer>(e).destroy = cb; };
  api_.defer_new = [](pa_mainloop_api* a, pa_defer_event_cb_t cb, void* userdata) -> pa_defer_event* {
    PulseLoop& l = loopOf(a);
    l.deferred_.push_back(std::make_unique<Deferred>(Deferred{&l, true, cb, userdata}));
    return reinterpret_cast<pa_defer_event*>(l.deferred_.back().get());
  };
  api_.defer_enable = [](pa_defer_event* e, int on) { eventOf<Deferred>(e).enabled = on != 0; };
  api_.defer_free = [](pa_defer_event* e) {
    Deferred& d = eventOf<Deferred>(e);
    d.dead = true;
    if (d.destroy) d.destroy(d.loop->api(), e, d.userdata);
    d.loop->sweep();
  };
  api_.defer_set_destroy = [](pa_defer_event* e, pa_defer_event_destroy_cb_t cb) {
    eventOf<Deferred>(e).destroy = cb;
  };
  // The sleep belongs to the program, so the library's request to quit has no effect.
  api_.quit = [](pa_mainloop_api*, int) {};
  // Attached last, once the table is complete.
  poller_.attach(*this);
}

PulseLoop::~PulseLoop() {
  poller_.detach(*this);
  // What the library left behind is told it goes, as its own loops do.
  ++running_;
  // With running_ raised, a destroy callback that frees another event cannot erase from the list
  // being walked.
  for (auto& e : io_) {
    if (!e->dead && e->destroy) e->destroy(&api_, reinterpret_cast<pa_io_event*>(e.get()), e->userdata);
  }
  for (auto& e : timers_) {
    if (!e->dead && e->destroy) e->destroy(&api_, reinterpret_cast<pa_time_event*>(e.get()), e->userdata);
  }
  for (auto& e : deferred_) {
    if (!e->dead && e->destroy) e->destroy(&api_, reinterpret_cast<pa_defer_event*>(e.get()), e->userdata);
  }
}

// running_ is a depth, not a flag: runTimers() inside dispatch() brings it to 2, and its own sweep
// does nothing.
void PulseLoop::sweep() {
  // Freed events stay until no dispatch may still hold them.
  if (running_ > 0) return;
  std::erase_if(io_, [](const auto& e) { return e->dead; });
  std::erase_if(timers_, [](const auto& e) { return e->dead; });
  std::erase_if(deferred_, [](const auto& e) { return e->dead; });
}

void PulseLoop::runDeferred() {
  ++running_;
  // A deferred call that queues another runs it in the same go, a few rounds deep.
  for (int round = 0; round < 8; ++round) {
    // A deferred event stays enabled until the library disables or frees it, so one left on would
    // spin here without the limit of rounds. What is still enabled afterwards makes prepare() ask
    // for no sleep.
    bool ran = false;
    // By index, because a callback may append and invalidate iterators; an event added this way is
    // reached in the same round.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
      Deferred& d = *deferred_[i];
      if (d.dead || !d.enabled) continue;
      ran = true;
      d.run(&api_, reinterpret_cast<pa_defer_event*>(&d), d.userdata);
    }
    if (!ran) break;
  }
  --running_;
  sweep();
}

void PulseLoop::runTimers(SteadyTime now) {
  ++running_;
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    Timer& t = *timers_[i];
    if (t.dead || t.at == kNoTime || t.at > now) continue;
    // Cleared before the call, or it would wipe out a new time set from within the callback.
    t.at = kNoTime;  // a timer runs once; the library sets it again if it wants
    // A copy, because time_restart in the callback overwrites t.given while the library may still
    // be reading the time it was passed.
    const timeval given = t.given;
    t.run(&api_, reinterpret_cast<pa_time_event*>(&t), &given, t.userdata);
  }
  --running_;
  sweep();
}

void PulseLoop::runIo(const pollfd& p, Io& e) {
  // A callback run earlier in the same pass may have freed this event.
  if (e.dead) return;
  const pa_io_event_flags_t got = ioFlags(p.revents);
  if (got) e.run(&api_, reinterpret_cast<pa_io_event*>(&e), e.fd, got, e.userdata);
}

SteadyTime PulseLoop::prepare(std::vector<pollfd>& fds, SteadyTime now) {
  // Run first, since deferred calls can change which events and timers the sleep must wait for.
  runDeferred();
  polled_.clear();
  quieted_.clear();
  for (auto& e : io_) {
    if (e->dead) continue;
    pa_io_event_flags_t events = e->events;
    if (quiet_ && (events & PA_IO_EVENT_INPUT)) {
      quieted_.push_back(e.get());
      // Only input is masked: an event asking for input and output still wakes the program when
      // there is room to write. e->events keeps the full request for dispatch().
      events = static_cast<pa_io_event_flags_t>(events & ~PA_IO_EVENT_INPUT);
    }
    // With no events asked, a descriptor that hangs up still ends the sleep.
    fds.push_back({e->fd, pollEvents(events), 0});
    // Pushed in step with fds, as dispatch() pairs the two by index.
    polled_.push_back(e.get());
  }
  SteadyTime due = kNoTime;
  for (const auto& t : timers_) {
    // Relies on kNoTime comparing later than any set time, so unset timers never win.
    if (!t->dead) due = std::min(due, t->at);
  }
  for (const auto& d : deferred_) {
    if (!d->dead && d->enabled) due = now;  // more to run: no sleep
  }
  return due;
}

void PulseLoop::dispatch(std::span<const pollfd> fds, SteadyTime now) {
  ++running_;
  for (std::size_t i = 0; i < fds.size() && i < polled_.size(); ++i) runIo(fds[i], *polled_[i]);
  // Input left out of the sleep is read now that the program is awake anyway.
  if (!quieted_.empty()) {
    std::vector<pollfd> set;
    std::vector<Io*> which;
    for (Io* e : quieted_) {
      // Checked again because the callbacks just run may have freed the event or stopped asking
      // for input.
      if (e->dead || !(e->events & PA_IO_EVENT_INPUT)) continue;
      set.push_back({e->fd, POLLIN, 0});
      which.push_back(e);
    }
    // A zero timeout: this takes what has already arrived and never waits.
    if (!set.empty() && ::poll(set.data(), set.size(), 0) > 0) {
      for (std::size_t i = 0; i < set.size(); ++i) runIo(set[i], *which[i]);
    }
  }
  polled_.clear();
  quieted_.clear();
  runTimers(now);
  --running_;
  // Called after running_ drops, so that its closing sweep can erase what was freed during this
  // dispatch.
  runDeferred();
}

void PulseLoop::look() {
  runDeferred();
  ++running_;
  std::vector<pollfd> set;
  std::vector<Io*> which;
  for (auto& e : io_) {
    // Uses the events as the library asked for them, whatever quiet_ says; those asking for
    // nothing are passed over.
    if (e->dead || !e->events) continue;
    set.push_back({e->fd, pollEvents(e->events), 0});
    which.push_back(e.get());
  }
  if (!set.empty() && ::poll(set.data(), set.size(), 0) > 0) {
    for (std::size_t i = 0; i < set.size(); ++i) runIo(set[i], *which[i]);
  }
  --running_;
  // The clock is read here, after the callbacks, so a timer that fell due while they ran is
  // included.
  runTimers(std::chrono::steady_clock::now());
  // Once more, for what the replies and timers have just queued.
  runDeferred();
}

}  // namespace cw
