// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loop/event_loop.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/loop/poller.h"

namespace cw {

// Turns what the poller found, what the clock says has been heard and what real time it is into
// calls of the registered callbacks, in list order. The two sleeps run no registration themselves:
// the caller must call step() afterwards for whatever ended the sleep. Both go through prepare()
// first, which gives the poller its real-time limit, while a heard moment is handed to the clock
// as the thing to wait for.
EventLoop::EventLoop(Clock& clock, Poller* poller) : clock_(clock), poller_(poller) {}

void EventLoop::add(Registration r) {
  if (poller_) {
    for (int fd : r.fds) poller_->watch(fd);
  }
  if (r.atEnd) {
    entries_.push_back(std::move(r));
    return;
  }
  // Keeps the entries without atEnd ahead of those with it: adding "page" to "keys", "notices"
  // (atEnd) gives "keys", "page", "notices".
  const auto end = std::find_if(entries_.begin(), entries_.end(), [](const Registration& e) { return e.atEnd; });
  entries_.insert(end, std::move(r));
}

// Only the first entry of that name gets the descriptor; with no such entry it is not watched at
// all, so the registration must be added first.
void EventLoop::watch(const std::string& name, int fd) {
  if (fd < 0) return;
  for (Registration& r : entries_) {
    if (r.name != name) continue;
    r.fds.push_back(fd);
    if (poller_) poller_->watch(fd);
    return;
  }
}

void EventLoop::beforeSleep(std::string name, std::function<void()> run) {
  beforeSleep_.emplace_back(std::move(name), std::move(run));
}

std::vector<std::string> EventLoop::listing() const {
  std::vector<std::string> lines;
  for (const Registration& r : entries_) {
    std::vector<std::string> why;
    if (r.everyStep) why.emplace_back("every step");
    if (!r.fds.empty()) why.emplace_back(r.drain ? "its wake-up descriptor" : "input on its descriptor");
    if (r.roomFd >= 0) why.emplace_back("room on its output while output waits");
    if (r.heard) why.emplace_back("a moment of what is heard");
    if (r.at) {
      why.emplace_back("a moment of real time" +
                       (r.slack.count() > 0 ? " (" + std::to_string(r.slack.count()) + " ms to spare)" : std::string()));
    }
    std::string line = r.name + ": ";
    for (std::size_t i = 0; i < why.size(); ++i) line += (i > 0 ? ", " : "") + why[i];
    lines.push_back(line);
  }
  for (const auto& [name, run] : beforeSleep_) lines.push_back(name + ": before every sleep");
  return lines;
}

SteadyTime EventLoop::now() const { return poller_ ? poller_->now() : std::chrono::steady_clock::now(); }

void EventLoop::step() {
  // Asked once a step, and only of a clock that some registration needs.
  bool heardKnown = false;
  Periods heard = 0;
  bool timeKnown = false;
  SteadyTime t{};
  for (Registration& r : entries_) {
    Why why;
    why.step = r.everyStep;
    if (poller_) {
      for (int fd : r.fds) {
        // Taking clears the poller's mark, so the loop goes through all descriptors rather than
        // stopping at the first readable one, which would leave the others marked for a later
        // step.
        if (!poller_->takeReadable(fd)) continue;
        why.readable = true;
        if (r.drain) {
          std::uint64_t count;
          [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
        }
      }
      if (r.roomFd >= 0 && poller_->takeRoom(r.roomFd)) why.room = true;
    }
    if (r.heard) {
      if (!heardKnown) heard = clock_.playedOut(), heardKnown = true;
      const Periods due = r.heard(heard);
      if (due != kNever && due <= heard) why.due = true;
    }
    if (r.at) {
      if (!timeKnown) t = now(), timeKnown = true;
      const SteadyTime due = r.at();
      if (due != kNoTime && due <= t) why.due = true;
    }
    if (why.step || why.readable || why.room || why.due) r.run(why);
  }
}

void EventLoop::prepare() {
  // These run before anything is asked below, so the room wanted and the due moments reflect what
  // they changed.
  for (const auto& [name, run] : beforeSleep_) run();
  if (!poller_) return;
  SteadyTime latest = kNoTime;
  for (const Registration& r : entries_) {
    if (r.roomFd >= 0) poller_->wantRoom(r.roomFd, r.wantsRoom && r.wantsRoom());
    if (!r.at) continue;
    const SteadyTime due = r.at();
    if (due == kNoTime) continue;
    // With one entry due in 200 ms with 500 ms of slack and another due in 300 ms with none, the
    // limit is 300 ms, and the next step finds both due.
    latest = std::min(latest, due + r.slack);
  }
  poller_->sleepNoLaterThan(latest == kNoTime ? std::nullopt : std::optional<SteadyTime>(latest));
}

Periods EventLoop::nextHeard() {
  Periods next = kNever;
  bool heardKnown = false;
  Periods heard = 0;
  for (const Registration& r : entries_) {
    if (!r.heard) continue;
    if (!heardKnown) heard = clock_.playedOut(), heardKnown = true;
    next = std::min(next, r.heard(heard));
  }
  return next;
}

void EventLoop::sleepUntil(Periods moment) {
  prepare();
  // Whichever comes first: real time at the moment, or what is heard at the
  // next heard moment a registration waits for.
  if (const Periods heardMoment = nextHeard(); heardMoment != kNever) {
    const Periods heard = clock_.playedOut();
    const Periods now = clock_.now();
    // Heard and scheduled time stand at different points, so distances are compared, not moments:
    // with heard 1000, now 1200, moment 1500 and heardMoment 1250, 250 is less than 300 and the
    // heard moment wins.
    if (heardMoment <= heard || (moment > now && heardMoment - heard < moment - now)) {
      clock_.waitUntilPlayed(heardMoment);
      return;
    }
  }
  clock_.waitUntil(moment);
}

void EventLoop::sleepForInput() {
  prepare();
  if (const Periods heardMoment = nextHeard(); heardMoment != kNever) {
    clock_.waitUntilPlayed(heardMoment);
  } else {
    clock_.waitForInput();
  }
}

}  // namespace cw
