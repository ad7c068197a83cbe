// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where the program sleeps: until a descriptor the event loop
// watches is readable, the sound device's own descriptor says it has moved on,
// a source's descriptor or timer is due, or a moment has passed. What was
// found readable is kept for the loop's next step; the sleep itself runs
// nothing but what a source is handed back.
#include <ctime>
#include <optional>
#include <vector>

#include "platform/clock/pacer.h"
#include "platform/loop/poll_source.h"

namespace cw {

class Poller final : public Pacer {
 public:
  SteadyTime now() override;
  // As Pacer::sleep, and never past the latest moment the loop gave.
  void sleep(const timespec* timeout, int fd) override;

  void watch(int fd);
  // A source's descriptors and timers are waited on by every sleep from now
  // on, until it is detached (before it goes).
  void attach(PollSource& source);
  void detach(PollSource& source);
  // True when `fd` was found readable since the last call for it.
  bool takeReadable(int fd);
  // Sleeps also end when `fd` has room to be written, while `on`: a writer
  // with output waiting asks for it, and nothing else does.
  void wantRoom(int fd, bool on);
  // True when `fd` was found to have room since the last call for it.
  bool takeRoom(int fd);
  // No sleep from now on lasts past `t` (a timer of the loop); none: no limit.
  void sleepNoLaterThan(std::optional<SteadyTime> t) { latest_ = t; }
  // How often the program slept, for the figures.
  unsigned long sleeps() const { return sleeps_; }

 private:
  struct Watched {
    int fd;
    bool reading = true;   // input ends a sleep
    bool writing = false;  // room to write ends a sleep
    bool readable = false;
    bool room = false;
    bool gone = false;  // hung up or closed: left out of every sleep from then on
  };
  Watched* find(int fd);
  std::vector<Watched> watched_;
  std::vector<PollSource*> sources_;
  std::optional<SteadyTime> latest_;
  unsigned long sleeps_ = 0;
};

}  // namespace cw
