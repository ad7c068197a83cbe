// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A library that keeps descriptors and timers of its own (the sound server's
// client library) has them waited on by the program's one sleep and run by
// it, on the program's one thread: before the sleep it says what to wait on
// and until when, after it what came is handed back to it.
#include <poll.h>

#include <span>
#include <vector>

#include "platform/clock/pacer.h"

namespace cw {

class PollSource {
 public:
  virtual ~PollSource() = default;
  // Before a sleep at `now`: runs what is due at once, adds the descriptors to
  // wait on to `fds` and returns the moment by which the sleep must end
  // (kNoTime: none of its own).
  virtual SteadyTime prepare(std::vector<pollfd>& fds, SteadyTime now) = 0;
  // After the sleep: the descriptors it added, in their order, with what the
  // sleep found on them (no events after a sleep that timed out).
  virtual void dispatch(std::span<const pollfd> fds, SteadyTime now) = 0;
};

}  // namespace cw
