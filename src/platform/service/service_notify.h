// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service manager's view of a running beacon (systemd's notify protocol,
// through sd_notify): ready after its start-up, a status line saying what it
// does, and watchdog pings from the program's own loop, so that a hung station
// is restarted. Without NOTIFY_SOCKET in the environment nothing is sent.
// The loop asks when the next ping and status line are due, and runs them.
#include <chrono>
#include <functional>
#include <string>

namespace cw {

class ServiceNotify {
 public:
  using Clock = std::chrono::steady_clock;

  ServiceNotify();  // reads the environment once
  bool active() const { return active_; }
  // The watchdog's next ping is due a quarter of its interval after the last,
  // and may wait an eighth more for a wake-up that comes anyway: pings come at
  // most half the interval apart (systemd's advice), with room for a late
  // wake-up. Clock::time_point::max() without a watchdog.
  Clock::time_point nextPing() const;
  std::chrono::milliseconds pingSlack() const;
  void ping(Clock::time_point now);
  // The status line from `describe` is sent anew every few seconds, when it
  // changed; Clock::time_point::max() without one.
  Clock::time_point nextStatus() const;
  void sendStatus(Clock::time_point now);

  void ready();
  void stopping();
  // Sent at once when it differs from the last line sent.
  void status(const std::string& line);

  std::function<std::string()> describe;

 private:
  void send(const std::string& message);
  bool active_ = false;
  std::chrono::microseconds pingEvery_{0};
  Clock::time_point lastPing_{};
  Clock::time_point lastStatus_{};
  std::string lastLine_;
};

}  // namespace cw
