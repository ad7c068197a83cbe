// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/audio_device.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/clock/time_of_day.h"
#include "platform/loop/poller.h"
#include "platform/sound/device_feed.h"
#include "platform/sound/sound_backend.h"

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

// A device with the waits and notices it reports to.
struct Device {
  explicit Device(const AudioOptions& o, std::vector<int> fds = {}) : dev(o, watching(fds), notices) {}
  Poller& watching(const std::vector<int>& fds) {
    for (int fd : fds) poller.watch(fd);
    return poller;
  }
  Poller poller;
  Notices notices;
  AudioDevice dev;
};

TEST(AudioDevice, WithoutSoundTheScheduleFollowsTheSystemClock) {
  Device d(silent());
  PacedClock& dev = d.dev.clock;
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
    Device d(o);
    if (d.dev.clock.hasSound()) continue;  // a machine with a JACK server
    d.dev.clock.play({0, 20, 880});
    (void)d.dev.clock.now();
    ASSERT_EQ(d.notices.pending.size(), 1u) << api;
    const std::string notice = d.notices.pending.front();
    EXPECT_NE(notice.find("silent"), std::string::npos) << api << ": " << notice;
    EXPECT_LE(notice.size(), 80u) << "fits the terminal's bottom row";
  }
}

TEST(AudioDevice, InputEndsTheWaits) {
  Pipe p;
  Device d(silent(), {p.fds[0]});
  PacedClock& dev = d.dev.clock;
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
  Device d(silent(), {p.fds[0]});
  PacedClock& dev = d.dev.clock;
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

TEST(SystemTimeOfDay, IsLocalTime) {
  SystemTimeOfDay dev;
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

// The device callback's side, driven buffer by buffer as the device would.
struct Feed {
  DeviceFeed feed;
  std::vector<float> played;  // what the device was given, pre-roll included
  explicit Feed(std::uint32_t rate = 48000) {
    feed.renderer = makeRenderer({rate, 2.0, 0.6});
    feed.eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  }
  ~Feed() { ::close(feed.eventFd); }
  void buffers(int n, unsigned frames = 256) {
    std::vector<float> buf(frames, 9.0f);
    for (int i = 0; i < n; ++i) {
      fillBuffer(feed, buf);
      played.insert(played.end(), buf.begin(), buf.end());
    }
  }
};

TEST(DeviceFeed, PlaysTheScheduleFromItsFirstCommandAsTheRendererDoes) {
  Feed f;
  f.buffers(kPreRollBuffers + 5);
  EXPECT_FALSE(f.feed.started.load()) << "no command yet";
  EXPECT_EQ(f.feed.rendered.load(), 0u);
  const std::size_t origin = f.played.size();
  std::vector<ScheduledSound> schedule = {{0, 40, 880}, {40, 30, silenceHz}, {70, 50, 440}};
  for (const auto& s : schedule) ASSERT_TRUE(f.feed.commands.push({FeedCommand::Kind::Play, s, 0}));
  f.buffers(10);
  EXPECT_TRUE(f.feed.started.load());
  EXPECT_EQ(f.feed.rendered.load(), 2560u);
  // A cut in the future, as the program makes it, and a sound after it.
  const Periods at = 100;
  ASSERT_TRUE(f.feed.commands.push({FeedCommand::Kind::Cut, {}, at}));
  ASSERT_TRUE(f.feed.commands.push({FeedCommand::Kind::Play, {130, 20, 1200}, 0}));
  cutSounds(schedule, at);
  schedule.push_back({130, 20, 1200});
  f.buffers(60, 128);  // the device may change its buffer size

  for (std::size_t i = 0; i < origin; ++i) ASSERT_EQ(f.played[i], 0.0f) << "pre-roll and waiting are silent";
  std::vector<float> want(f.played.size() - origin);
  renderSounds(f.feed.renderer, schedule, 0, want);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(f.played[origin + i], want[i]) << "schedule sample " << i;
}

// More sounds at once than the callback holds, each one period long: none is
// dropped, at a rate where they span several buffers and at one where more than
// the held ones fall inside a single buffer.
TEST(DeviceFeed, EverySoundPlaysWhenMoreComeAtOnceThanItHolds) {
  for (const std::uint32_t rate : {48000u, 8000u}) {
    SCOPED_TRACE(rate);
    Feed f(rate);
    f.buffers(kPreRollBuffers, 2048);
    std::vector<ScheduledSound> schedule;
    const std::int16_t tones[] = {700, 1200, silenceHz, 450};
    for (Periods p = 0; p < 3 * HeldSounds::kCapacity; ++p) schedule.push_back({p, 1, tones[p % 4]});
    schedule.push_back({3 * HeldSounds::kCapacity + 5, 40, 900});
    for (const auto& s : schedule) ASSERT_TRUE(f.feed.commands.push({FeedCommand::Kind::Play, s, 0}));
    const Periods end = schedule.back().start + schedule.back().length;
    f.buffers(static_cast<int>(sampleAt(end, rate) / 2048 + 2), 2048);
    const std::size_t origin = kPreRollBuffers * 2048;
    std::vector<float> want(f.played.size() - origin);
    renderSounds(f.feed.renderer, schedule, 0, want);
    const std::vector<float> got(f.played.begin() + static_cast<std::ptrdiff_t>(origin), f.played.end());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "schedule sample " << i;
    EXPECT_FALSE(f.feed.haveNext);
  }
}

// The program and the device on their own threads, as they run: the program
// hands sounds over through the ring and sleeps when it is far enough ahead;
// the device renders buffer by buffer, never past what has been handed over.
// What the device plays is the schedule, to the sample. The device starts
// once the program first waits on it, so that the program's waits happen
// however the two threads are scheduled.
TEST(DeviceFeed, ProgramAndDeviceOnTwoThreadsPlayTheScheduleExactly) {
  constexpr unsigned kFrames = 256;
  Feed f;
  std::vector<ScheduledSound> schedule;
  const std::int16_t tones[] = {700, silenceHz, 1200, 450, silenceHz};
  Periods at = 0;
  for (int k = 0; k < 600; ++k) {
    const auto length = static_cast<std::uint32_t>(1 + (k * 7) % 23);
    schedule.push_back({at, length, tones[k % 5]});
    at += length;
  }
  const std::uint64_t total = sampleAt(at, 48000);
  std::atomic<std::uint64_t> handedUpTo{0};  // the end sample of the sounds handed over
  std::atomic<bool> programWaits{false};
  std::thread device([&] {
    std::vector<float> buf(kFrames);
    while (!programWaits.load() && handedUpTo.load() < total) std::this_thread::yield();
    while (f.feed.rendered.load() < total) {
      const std::uint64_t handed = handedUpTo.load();
      if (f.feed.started.load() && handed < total && f.feed.rendered.load() + kFrames > handed) {
        std::this_thread::yield();
        continue;
      }
      fillBuffer(f.feed, buf);
      f.played.insert(f.played.end(), buf.begin(), buf.end());
    }
  });
  int sleeps = 0;
  for (const auto& s : schedule) {
    // Some buffers ahead of the device at most, as the program's clock keeps it.
    while (sampleAt(s.start, 48000) > f.feed.rendered.load() + 8 * kFrames) {
      programWaits.store(true);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++sleeps;
    }
    while (!f.feed.commands.push({FeedCommand::Kind::Play, s, 0})) std::this_thread::yield();
    handedUpTo.store(sampleAt(s.start + s.length, 48000));
  }
  device.join();
  ASSERT_GE(f.played.size(), total);
  const std::size_t origin = f.played.size() - f.feed.rendered.load();
  std::vector<float> want(total);
  renderSounds(f.feed.renderer, schedule, 0, want);
  for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(f.played[origin + i], want[i]) << "schedule sample " << i;
  EXPECT_GT(sleeps, 0) << "the program waited on the device";
}

// An underflow the device reports counts when the schedule had sounds for it;
// running dry while nothing is scheduled (the idle menu) is no fault.
TEST(DeviceFeed, RunningDryCountsWhileSoundsAreHeld) {
  Feed f;
  f.buffers(kPreRollBuffers);
  std::vector<float> buf(256);
  fillBuffer(f.feed, buf, true);
  EXPECT_EQ(f.feed.underflows.load(), 0u) << "not started";
  ASSERT_TRUE(f.feed.commands.push({FeedCommand::Kind::Play, {0, 40, 880}, 0}));  // 40 periods: 3296 samples
  fillBuffer(f.feed, buf, false);
  fillBuffer(f.feed, buf, true);
  EXPECT_EQ(f.feed.underflows.load(), 1u);
  for (int i = 0; i < 20; ++i) fillBuffer(f.feed, buf, false);  // past the sound
  fillBuffer(f.feed, buf, true);
  EXPECT_EQ(f.feed.underflows.load(), 1u) << "nothing held: the menu's silence";
}

// A stream opened after the schedule began takes it up at its first sound.
TEST(DeviceFeed, AReopenedStreamStartsAtItsFirstSound) {
  Feed f;
  f.buffers(kPreRollBuffers);
  const ScheduledSound s{100000, 40, 880};
  ASSERT_TRUE(f.feed.commands.push({FeedCommand::Kind::Play, s, 0}));
  f.buffers(1);
  EXPECT_EQ(f.feed.rendered.load(), sampleAt(s.start, 48000) + 256);
  std::vector<float> want(256);
  renderSounds(f.feed.renderer, std::vector<ScheduledSound>{s}, sampleAt(s.start, 48000), want);
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(f.played[f.played.size() - 256 + i], want[i]) << i;
  }
}

struct ChoiceCase {
  const char* wanted;
  int chosen;  // -1: none
};

TEST(OutputChoice, ByExactNameThenByPartOfNameOrDescription) {
  const std::vector<OutputInfo> outputs = {
      {"alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo", true},
      {"alsa_output.usb-Burr-Brown_USB_Audio_CODEC-00.analog-stereo", "PCM2902 Audio Codec Analog Stereo", false},
      {"nul", "Null Output", false},
      {"nul2", "Second nul", false},
  };
  const ChoiceCase cases[] = {
      {"", 0},                                                             // the default
      {"alsa_output.usb-Burr-Brown_USB_Audio_CODEC-00.analog-stereo", 1},  // a stable name as pactl prints it
      {"alsa_output.usb-Burr-Brown", 1},                                   // its beginning
      {"PCM2902", 1},                                                      // the description
      {"Null Output", 2},
      {"nul", 2},  // exact name before "nul2" and the description "Second nul"
      {"nul2", 3},
      {"Second", 3},
      {"hw:CARD=Device", -1},
      {"USB Speaker", -1},
  };
  for (const auto& c : cases) {
    const auto got = chooseOutput(outputs, c.wanted);
    EXPECT_EQ(got ? static_cast<int>(*got) : -1, c.chosen) << c.wanted;
  }
  EXPECT_FALSE(chooseOutput({}, ""));
  const std::string line = noSuchOutputLine("PulseAudio", outputs, "USB Speaker");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  for (const char* part : {"\"USB Speaker\"", "nul (Null Output)", "alsa_output.usb-Burr-Brown_USB_Audio_CODEC-00",
                           "PCM2902 Audio Codec"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
}

TEST(DeviceFeed, ADeviceCalledFasterThanItPlaysIsCaught) {
  using namespace std::chrono;
  struct PaceCase {
    microseconds interval;  // between calls of 256 frames, 5333 us in real time
    int calls;
    bool runsAway;
  };
  const PaceCase cases[] = {
      {microseconds(5333), 2000, false},  // real time
      {microseconds(5000), 2000, false},  // a device clock a little fast
      {microseconds(0), 40, false},       // the device's own buffers filling at the start
      {microseconds(0), 100, true},       // called without pause
      {microseconds(2000), 2000, true},   // far faster than it can play
  };
  for (const auto& c : cases) {
    DeviceFeed feed;
    feed.renderer = makeRenderer({48000, 2.0, 1.0});
    auto t = steady_clock::time_point{} + hours(1);
    bool caught = false;
    for (int i = 0; i < c.calls && !caught; ++i, t += c.interval) caught = runsAway(feed, 256, t);
    EXPECT_EQ(caught, c.runsAway) << c.interval.count() << " us apart, " << c.calls << " calls";
  }
}

}  // namespace
}  // namespace cw
