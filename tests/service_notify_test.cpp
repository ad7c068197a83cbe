// SPDX-License-Identifier: GPL-3.0-or-later
// The watchdog's pings, as a service manager receives them through its
// NOTIFY_SOCKET, against the beats of a program loop that sleeps as long as
// it may: never further apart than half the watchdog's interval.
#include "platform/service/service_notify.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/disk.h"

namespace cw::test {
namespace {

// A service manager's socket for the test, named in the environment while it lives.
struct ManagerSocket {
  explicit ManagerSocket(const std::string& path, const char* watchdogUsec) {
    fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    ::setenv("WATCHDOG_USEC", watchdogUsec, 1);
    ::unsetenv("WATCHDOG_PID");
  }
  ~ManagerSocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::close(fd);
  }
  // The messages received since the last call.
  std::vector<std::string> received() {
    std::vector<std::string> got;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.emplace_back(buf, static_cast<std::size_t>(n));
    return got;
  }
  int fd = -1;
};

TEST(ServiceNotify, PingsComeWithinHalfTheWatchdogsInterval) {
  using namespace std::chrono;
  for (const char* usec : {"2000000", "30000000", "1000000"}) {
    SCOPED_TRACE(usec);
    TempDir dir;
    ManagerSocket manager(dir / "notify", usec);
    ServiceNotify service;
    ASSERT_TRUE(service.active());
    const microseconds interval(std::strtoll(usec, nullptr, 10));
    // The loop wakes for the ping at its moment and its time to spare at the
    // latest, a little late as a busy machine wakes it; sometimes much sooner
    // (a sound batch), and then pings only once the ping is due.
    const auto t0 = ServiceNotify::Clock::time_point{} + hours(1);
    auto t = t0;
    std::vector<ServiceNotify::Clock::time_point> pings;
    for (int wake = 0; t < t0 + interval * 40; ++wake) {
      if (t >= service.nextPing()) service.ping(t);
      for (const std::string& m : manager.received()) {
        if (m == "WATCHDOG=1") pings.push_back(t);
      }
      const auto latest = service.nextPing() + service.pingSlack();
      ASSERT_GT(latest, t) << "a loop that sleeps at all";
      t = wake % 7 == 3 ? t + microseconds(1500) : latest + milliseconds(20);
    }
    ASSERT_GE(pings.size(), 40u);
    EXPECT_EQ(pings.front(), t0) << "the first wake-up pings";
    for (std::size_t i = 1; i < pings.size(); ++i) {
      EXPECT_LE(pings[i] - pings[i - 1], interval / 2) << "between pings " << i - 1 << " and " << i;
    }
  }
}

TEST(ServiceNotify, WithoutASocketNothingIsSentAndNoWakeUpIsAsked) {
  ::unsetenv("NOTIFY_SOCKET");
  ::setenv("WATCHDOG_USEC", "2000000", 1);
  ServiceNotify service;
  EXPECT_FALSE(service.active());
  EXPECT_EQ(service.nextPing(), ServiceNotify::Clock::time_point::max());
  EXPECT_EQ(service.nextStatus(), ServiceNotify::Clock::time_point::max());
  ::unsetenv("WATCHDOG_USEC");
}

}  // namespace
}  // namespace cw::test
