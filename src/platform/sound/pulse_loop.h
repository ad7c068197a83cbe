// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libpulse's main loop on the program's own: the client library's descriptors,
// timers and deferred calls are waited on by the program's one sleep (the
// poller) and run there, on the program's one thread. No thread of its own,
// no lock, nothing that can block: a frozen or vanished server only leaves
// its descriptors quiet.
#include <pulse/mainloop-api.h>

#include <memory>
#include <vector>

#include "platform/loop/poll_source.h"
#include "platform/loop/poller.h"

namespace cw {

class PulseLoop final : public PollSource {
 public:
  explicit PulseLoop(Poller& poller);
  ~PulseLoop() override;
  PulseLoop(const PulseLoop&) = delete;
  PulseLoop& operator=(const PulseLoop&) = delete;

  pa_mainloop_api* api() { return &api_; }

  // While set, what the server says does not end a sleep by itself: it is
  // read at the next wake-up for anything else (or by look()). Its timers and
  // a write that waits for room still do.
  void quietInput(bool quiet) { quiet_ = quiet; }
  // Reads and runs at once whatever the server has said, and sends what the
  // library has queued to it: without a sleep.
  void look();
  // Sends what the library has queued for the server now.
  void runDeferred();

  SteadyTime prepare(std::vector<pollfd>& fds, SteadyTime now) override;
  void dispatch(std::span<const pollfd> fds, SteadyTime now) override;

  // The events the library made, as it sees them through the API.
  struct Io;
  struct Timer;
  struct Deferred;

 private:
  void runTimers(SteadyTime now);
  void runIo(const pollfd& p, Io& e);
  void sweep();

  Poller& poller_;
  pa_mainloop_api api_{};
  bool quiet_ = false;
  int running_ = 0;  // dispatches under way: events freed meanwhile are swept after
  std::vector<std::unique_ptr<Io>> io_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<std::unique_ptr<Deferred>> deferred_;
  std::vector<Io*> polled_;  // the event of each descriptor prepare() added
  std::vector<Io*> quieted_;  // input left out of the sleep, looked at after it
};

}  // namespace cw
