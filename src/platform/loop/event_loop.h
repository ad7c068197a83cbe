// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one loop. The station's flow keeps its sequential form: each of
// its step boundaries is one call of step(), and each of its waits one call of
// sleepUntil() or sleepForInput(). What runs there is what is registered here,
// each with its name and what it runs for: every step, a descriptor that became
// readable, a moment of what is heard, a moment of real time. The list of
// registrations (listing()) is the whole of what a step boundary does.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/clock/pacer.h"
#include "platform/clock/sound_period.h"

namespace cw {

class Poller;

class EventLoop {
 public:
  // Why a registration runs at this step; more than one may hold.
  struct Why {
    bool step = false;      // it runs at every step
    bool readable = false;  // its descriptor was found readable
    bool room = false;      // its output's descriptor was found to have room
    bool due = false;       // its moment (heard or real) has come
  };

  struct Registration {
    std::string name{};
    std::function<void(const Why&)> run{};
    bool everyStep = false;
    // Descriptors whose input ends a sleep, the registration run for it at the
    // next step. An eventfd (`drain`) is emptied by the loop first; any other
    // descriptor is read by `run`, or it would end every sleep at once.
    std::vector<int> fds{};
    bool drain = false;
    // An output's descriptor: a sleep ends when it has room, while `wantsRoom`
    // says output waits for it. The writer never waits for the room itself.
    int roomFd = -1;
    std::function<bool()> wantsRoom{};
    // The moment of what is heard (Clock::playedOut, given) at which it is due
    // next: a sleep ends then. kNever: not due.
    std::function<Periods(Periods heardNow)> heard{};
    // The moment of real time at which it is due next; kNoTime: not due. It
    // runs at the first step at or after it, but a sleep ends for it only
    // `slack` later: what has time to spare runs with another wake-up.
    std::function<SteadyTime()> at{};
    std::chrono::milliseconds slack{0};
    // Runs after every registration without it, whenever it was added.
    bool atEnd = false;
  };

  // `poller` may be null where nothing is watched (a render, the simulated
  // machine): a registration with descriptors then has nothing to wake it.
  EventLoop(Clock& clock, Poller* poller);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void add(Registration r);
  // One more descriptor (-1: none) for the registration of that name.
  void watch(const std::string& name, int fd);
  // Run before every sleep, in the order given: what must stand before the
  // program sleeps (the screen shown, the outputs settled).
  void beforeSleep(std::string name, std::function<void()> run);
  // One line a registration: its name and what it runs for, in the order they run.
  std::vector<std::string> listing() const;

  // One step boundary: every registration whose reason holds, in the order registered.
  void step();
  // Sleeps until real time reaches `moment` in the schedule (Clock::now), or
  // sooner for a registration that falls due or a descriptor that is read.
  void sleepUntil(Periods moment);
  // Sleeps until input, or until a registration falls due.
  void sleepForInput();

  // The real time the loop's timers go by (the poller's; the system's
  // steady clock without one).
  SteadyTime now() const;

 private:
  void prepare();
  Periods nextHeard();

  Clock& clock_;
  Poller* poller_;
  std::vector<Registration> entries_;
  std::vector<std::pair<std::string, std::function<void()>>> beforeSleep_;
};

}  // namespace cw
