// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/service/service_notify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>

namespace cw {

namespace {
// Sends state messages to the service manager and tells a loop when the next watchdog ping and
// status line are due. The constructor decides whether anything is sent and how often to ping.
// nextPing() and nextStatus() only report times: the caller must then call ping() and
// sendStatus(), which move them on.
constexpr auto kStatusEvery = std::chrono::seconds(5);
}

ServiceNotify::ServiceNotify() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  active_ = socket != nullptr && *socket != '\0';
  std::uint64_t usec = 0;
  // A watchdog of 20 s gives 20,000,000 µs and a ping every 5 s; pingEvery_ left at zero means no
  // watchdog.
  if (active_ && sd_watchdog_enabled(0, &usec) > 0 && usec > 0) pingEvery_ = std::chrono::microseconds(usec / 4);
}

void ServiceNotify::send(const std::string& message) {
  if (active_) sd_notify(0, message.c_str());
}

void ServiceNotify::ready() { send("READY=1"); }

void ServiceNotify::stopping() { send("STOPPING=1"); }

void ServiceNotify::status(const std::string& line) {
  if (!active_ || line == lastLine_) return;
  lastLine_ = line;
  lastStatus_ = Clock::now();
  send("STATUS=" + line);
}

ServiceNotify::Clock::time_point ServiceNotify::nextPing() const {
  if (!active_ || pingEvery_.count() == 0) return Clock::time_point::max();
  return lastPing_ + pingEvery_;
}

std::chrono::milliseconds ServiceNotify::pingSlack() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(pingEvery_ / 2);
}

void ServiceNotify::ping(Clock::time_point now) {
  if (!active_ || pingEvery_.count() == 0) return;
  lastPing_ = now;
  send("WATCHDOG=1");
}

ServiceNotify::Clock::time_point ServiceNotify::nextStatus() const {
  if (!active_ || !describe) return Clock::time_point::max();
  return lastStatus_ + kStatusEvery;
}

void ServiceNotify::sendStatus(Clock::time_point now) {
  // Set here because status() returns early on an unchanged line, which would leave the next one
  // due at once.
  lastStatus_ = now;
  if (describe) status(describe());
}

}  // namespace cw
