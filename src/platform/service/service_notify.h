// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service manager's view of a running beacon (systemd's notify protocol,
// through sd_notify): ready after its start-up, a status line saying what it
// does, and watchdog pings from the program's own loop, so that a hung station
// is restarted. Without NOTIFY_SOCKET in the environment nothing is sent.
#include <chrono>
#include <functional>
#include <string>

namespace cw {

class ServiceNotify {
 public:
  using Clock = std::chrono::steady_clock;

  ServiceNotify();  // reads the environment once
  bool active() const { return active_; }
  // How long the program's loop may sleep at most, so that its beats keep the
  // pings at most half the watchdog's interval apart (systemd's advice): a
  // ping is sent at the first beat a quarter of the interval after the last,
  // and the beats come at most an eighth of it apart. Zero without a watchdog.
  std::chrono::microseconds longestSleep() const { return pingEvery_ / 2; }

  void ready();
  void stopping();
  // Sent at once when it differs from the last line sent.
  void status(const std::string& line);
  // From the program's loop: a watchdog ping when one is due, and the status
  // line from `describe` every few seconds.
  void beat(Clock::time_point now);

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
