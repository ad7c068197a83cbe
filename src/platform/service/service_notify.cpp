// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/service/service_notify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>

namespace cw {

namespace {
constexpr auto kStatusEvery = std::chrono::seconds(5);
}

ServiceNotify::ServiceNotify() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  active_ = socket != nullptr && *socket != '\0';
  std::uint64_t usec = 0;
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

void ServiceNotify::beat(Clock::time_point now) {
  if (!active_) return;
  if (pingEvery_.count() > 0 && now - lastPing_ >= pingEvery_) {
    lastPing_ = now;
    send("WATCHDOG=1");
  }
  if (lastStatus_ == Clock::time_point{}) lastStatus_ = now;
  if (describe && now - lastStatus_ >= kStatusEvery) {
    lastStatus_ = now;
    status(describe());
  }
}

}  // namespace cw
