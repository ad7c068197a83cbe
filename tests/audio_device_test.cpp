#include "platform/audio_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace cw {
namespace {

using Steady = std::chrono::steady_clock;

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) if (fd >= 0) ::close(fd);
  }
  void closeWriteEnd() {
    ::close(fds[1]);
    fds[1] = -1;
  }
};

AudioOptions silent() {
  AudioOptions o;
  o.api = "none";
  return o;
}

TEST(AudioDevice, WithoutSoundTheScheduleFollowsTheSystemClock) {
  AudioDevice dev(silent(), {});
  EXPECT_FALSE(dev.hasSound());
  EXPECT_EQ(dev.now(), 0u) << "the schedule waits for its first sound";
  dev.play({0, 20, 880});
  const auto t0 = Steady::now();
  const Periods target = dev.now() + 30;  // about 51 ms
  Periods last = dev.now();
  while (dev.now() < target) {
    dev.waitUntil(target);
    const Periods n = dev.now();
    EXPECT_GE(n, last);
    last = n;
  }
  const double slept = std::chrono::duration<double>(Steady::now() - t0).count();
  EXPECT_GE(slept, 29 * kPeriodSeconds) << "now() does not run ahead of the system clock";
}

TEST(AudioDevice, NoticeComesOnce) {
  const char* apis[] = {"none", "nonsense", "jack"};
  for (const char* api : apis) {
    AudioOptions o;
    o.api = api;
    AudioDevice dev(o, {});
    if (dev.hasSound()) continue;  // a machine with a JACK server
    const std::string notice = dev.takeNotice();
    EXPECT_NE(notice.find("silent"), std::string::npos) << api << ": " << notice;
    EXPECT_LE(notice.size(), 80u) << "fits the terminal's bottom row";
    EXPECT_EQ(dev.takeNotice(), "") << api;
  }
}

TEST(AudioDevice, InputEndsTheWaits) {
  Pipe p;
  AudioDevice dev(silent(), {p.fds[0]});
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(::write(p.fds[1], "k", 1), 1);
  });
  dev.waitForInput();  // returns only when the pipe has input
  writer.join();
  char c = 0;
  EXPECT_EQ(::read(p.fds[0], &c, 1), 1);

  const Periods far = dev.now() + 1000000;  // half an hour away
  std::thread again([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(::write(p.fds[1], "k", 1), 1);
  });
  dev.waitUntil(far);
  again.join();
  EXPECT_LT(dev.now(), far) << "input, not the clock, ended the wait";
}

TEST(AudioDevice, AHungUpInputDoesNotMakeWaitsSpin) {
  Pipe p;
  AudioDevice dev(silent(), {p.fds[0]});
  p.closeWriteEnd();  // the read end now polls as hung up at once, for ever
  dev.play({0, 1, 700});
  const Periods target = dev.now() + 40;
  int wakes = 0;
  while (dev.now() < target && wakes < 1000) {
    dev.waitUntil(target);
    ++wakes;
  }
  EXPECT_LT(wakes, 10);
}

TEST(AudioDevice, TimeOfDayIsLocalTime) {
  AudioDevice dev(silent(), {});
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  const std::int64_t expected = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 100;
  const std::int64_t got = dev.hundredthsOfDay();
  EXPECT_GE(got, 0);
  EXPECT_LT(got, kHundredthsPerDay);
  const std::int64_t diff = (got - expected + kHundredthsPerDay) % kHundredthsPerDay;
  EXPECT_LT(diff, 200) << "within the same couple of seconds";
}

TEST(AudioDevice, ListsDevicesWithoutFailing) {
  const std::string list = listOutputDevices();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back(), '\n');
}

}  // namespace
}  // namespace cw
