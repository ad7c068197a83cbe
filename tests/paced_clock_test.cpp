// SPDX-License-Identifier: GPL-3.0-or-later
// The clock over a sound back end, against a simulated device and simulated
// real time: pacing by the device and by the steady clock, losing the device
// and getting it back, stalls, underflows, the beacon's device timeout.
#include "platform/sound/paced_clock.h"

#include <gtest/gtest.h>

#include "platform/abandon.h"
#include "support/sim_sound.h"

namespace cw {
namespace {

Periods periodsOf(double seconds) { return static_cast<Periods>(seconds / kPeriodSeconds); }

struct Rig {
  explicit Rig(PaceSettings s = {}, bool available = true, WriteAhead ahead = {}) : backend(pacer) {
    backend.available = available;
    backend.ahead = ahead;
    clock = std::make_unique<PacedClock>(backend, pacer, notices, s);
  }
  // Lets the program wait until `t` as playSound's loop does.
  void waitUntil(Periods t) {
    for (int i = 0; i < 100000 && clock->now() < t; ++i) clock->waitUntil(t);
  }
  SimPacer pacer;
  SimBackend backend;
  Notices notices;
  std::unique_ptr<PacedClock> clock;
};

TEST(PacedClock, TheDeviceAndThenTheSteadyClockPaceTheSchedule) {
  Rig r;
  ASSERT_TRUE(r.clock->hasSound());
  EXPECT_TRUE(r.notices.pending.empty());
  const Periods second = periodsOf(1.0);
  r.clock->play({0, static_cast<std::uint32_t>(second), 880});
  const double t0 = r.pacer.seconds();
  r.waitUntil(second);
  EXPECT_NEAR(r.pacer.seconds() - t0, 1.0, 0.01) << "the device sounds the second in a second";
  // Nothing more to sound: the steady clock takes over from where the device stood.
  r.waitUntil(3 * second);
  EXPECT_NEAR(r.pacer.seconds() - t0, 3.0, 0.01);
  EXPECT_LT(r.pacer.sleeps.size(), 20u) << "no busy waiting";
}

TEST(PacedClock, ALostDeviceIsSaidOnceTheScheduleKeepsItsPaceAndTheDeviceComesBack) {
  Rig r;
  const Periods step = periodsOf(0.5);
  Periods t = 0;
  r.clock->play({t, static_cast<std::uint32_t>(step), 700});
  const double t0 = r.pacer.seconds();
  for (int i = 0; i < 3; ++i) {  // the next sound handed over while one sounds, as the queue does
    t += step;
    r.clock->play({t, static_cast<std::uint32_t>(step), 700});
    r.waitUntil(t);
  }
  r.backend.fail();
  r.backend.available = false;
  for (int i = 0; i < 10; ++i) {  // five seconds without the device
    t += step;
    r.clock->play({t, static_cast<std::uint32_t>(step), 700});
    r.waitUntil(t);
  }
  EXPECT_FALSE(r.clock->hasSound());
  ASSERT_EQ(r.notices.pending.size(), 1u);
  EXPECT_NE(r.notices.pending.front().find("Sound device lost"), std::string::npos);
  EXPECT_NEAR(r.pacer.seconds() - t0, 6.5, 0.05) << "the schedule kept the same pace on the system clock";
  EXPECT_GE(r.backend.opens, 1 + 4) << "tried again about every second";
  EXPECT_LE(r.backend.opens, 1 + 6);
  const std::size_t playedWhileAway = r.backend.played.size();

  r.backend.available = true;
  const double back = r.pacer.seconds();
  for (int i = 0; i < 6; ++i) {
    t += step;
    r.clock->play({t, static_cast<std::uint32_t>(step), 700});
    r.waitUntil(t);
  }
  EXPECT_TRUE(r.clock->hasSound());
  ASSERT_EQ(r.notices.pending.size(), 2u);
  EXPECT_EQ(r.notices.pending.back().rfind("Sound device back after ", 0), 0u) << r.notices.pending.back();
  EXPECT_GT(r.backend.played.size(), playedWhileAway) << "sound reaches the device again";
  EXPECT_NEAR(r.pacer.seconds() - back, 3.0, 0.6) << "back on the same pace";
  EXPECT_NEAR(r.pacer.seconds() - t0, 9.5, 0.6) << "the schedule did not shift";
}

TEST(PacedClock, ADeviceThatStopsSoundingIsLetGoAndOpenedAgain) {
  Rig r;
  r.clock->play({0, static_cast<std::uint32_t>(periodsOf(20)), 700});
  r.waitUntil(periodsOf(1));
  r.backend.frozen = true;  // as a server stopped with SIGSTOP
  const double frozeAt = r.pacer.seconds();
  while (r.clock->hasSound() && r.pacer.seconds() < frozeAt + 30) r.clock->waitUntil(periodsOf(20));
  EXPECT_FALSE(r.clock->hasSound());
  EXPECT_GE(r.pacer.seconds() - frozeAt, 4.0) << "taken as lost after the stall limit";
  EXPECT_LE(r.pacer.seconds() - frozeAt, 5.6) << "the device is looked at every second and a half";
  EXPECT_EQ(r.backend.drops, 1);
  // The schedule went on from where the device stopped, on the system clock.
  EXPECT_GE(r.clock->now(), periodsOf(1 + 4) - periodsOf(0.1));
  r.backend.frozen = false;
  r.waitUntil(periodsOf(8));
  EXPECT_TRUE(r.clock->hasSound());
}

// A server stopped with SIGSTOP answers nothing: the schedule does not wait
// for it, the loss is said within about a second and a half, and its return
// counts the whole time away.
TEST(PacedClock, AServerThatSaysNothingIsLostAtOnceAndTheScheduleGoesOn) {
  Rig r;
  const Periods step = periodsOf(0.25);
  Periods t = 0;
  const auto playOn = [&](double seconds) {
    for (const Periods until = t + periodsOf(seconds); t < until; t += step) {
      r.clock->play({t, static_cast<std::uint32_t>(step), 700});
      r.waitUntil(t);
    }
  };
  const double t0 = r.pacer.seconds();
  playOn(2);
  r.backend.silent = true;
  r.backend.opensAfter = 1000;  // what opens it meanwhile hangs
  const double frozeAt = r.pacer.seconds();
  while (r.clock->hasSound() && r.pacer.seconds() < frozeAt + 10) playOn(0.25);
  EXPECT_FALSE(r.clock->hasSound());
  EXPECT_LT(r.pacer.seconds() - frozeAt, 1.6) << "a server that says nothing is lost within a second and a half";
  ASSERT_EQ(r.notices.pending.size(), 1u);
  EXPECT_NE(r.notices.pending.front().find("Sound device lost"), std::string::npos);
  playOn(10 - (r.pacer.seconds() - frozeAt));
  r.backend.silent = false;
  r.backend.opensAfter = 0.05;
  playOn(6);
  EXPECT_TRUE(r.clock->hasSound());
  ASSERT_EQ(r.notices.pending.size(), 2u);
  const std::string back = r.notices.pending.back();
  EXPECT_EQ(back.rfind("Sound device back after ", 0), 0u) << back;
  const int away = std::stoi(back.substr(std::string("Sound device back after ").size()));
  EXPECT_GE(away, 10) << back;
  EXPECT_LE(away, 14) << back << ": an open that hung is given up after 5 s";
  EXPECT_NEAR(r.pacer.seconds() - t0, double(t) * kPeriodSeconds, 0.6) << "the schedule kept real time throughout";
}

// A device that stood still and sounds on from there is behind real time: it
// is set to where real time stands, so that the schedule keeps its times.
TEST(PacedClock, ADeviceBackFromStandingStillIsSetToRealTime) {
  const WriteAhead ahead{periodsOf(0.2), periodsOf(0.3)};
  Rig r({}, true, ahead);
  Rig again({}, true, ahead);  // the same without the stop
  r.clock->play({0, static_cast<std::uint32_t>(periodsOf(30)), 700});
  again.clock->play({0, static_cast<std::uint32_t>(periodsOf(30)), 700});
  r.waitUntil(periodsOf(2));
  again.waitUntil(periodsOf(2));
  r.backend.frozen = true;
  r.waitUntil(periodsOf(4.5));  // 2.5 s standing still, less than the stall limit
  r.backend.frozen = false;
  r.waitUntil(periodsOf(8));
  again.waitUntil(periodsOf(8));
  EXPECT_TRUE(r.clock->hasSound());
  EXPECT_EQ(r.backend.realigns.size(), 1u);
  EXPECT_NEAR(r.pacer.seconds(), again.pacer.seconds(), 0.3) << "no later than without the stop";
  EXPECT_TRUE(r.notices.pending.empty()) << r.notices.pending.front();
}

// The program's sleeps while it runs ahead: everything handed over is written
// before each, and the schedule's pace is the device's, however late each
// wake-up comes.
TEST(PacedClock, EverySleepFollowsAWriteAndLateWakeUpsKeepThePace) {
  Rig r({}, true, {periodsOf(0.2), periodsOf(0.3)});
  r.pacer.wakeLate(0.1, 5);
  const double t0 = r.pacer.seconds();
  Periods t = 0;
  for (int i = 0; i < 200; ++i, t += 50) {
    r.clock->play({t, 50, 700});
    const WriteAhead a = r.clock->writeAhead();
    if (t > r.clock->now() + a.margin + a.batch) r.waitUntil(t - a.margin);
  }
  EXPECT_EQ(static_cast<std::size_t>(r.backend.flushes), r.pacer.sleeps.size());
  EXPECT_LE(r.pacer.sleeps.size(), 200u / 3) << "a sleep for a batch of sounds";
  EXPECT_NEAR(r.pacer.seconds() - t0, double(t) * kPeriodSeconds - 0.5, 0.25);
}

TEST(PacedClock, RetriesComeAboutEverySecondAtFirstThenFurtherApart) {
  PaceSettings s;
  s.retriesAtFirst = 5;
  Rig r(s, false);
  ASSERT_FALSE(r.clock->hasSound());
  ASSERT_EQ(r.notices.pending.size(), 1u);
  EXPECT_EQ(r.notices.pending.front(), "No sim device.") << "the back end's own line";
  r.clock->play({0, 10, 700});
  r.waitUntil(periodsOf(20));
  // 1 at the start, 5 a second apart, then every 3 s: 14 s left / 3.
  EXPECT_NEAR(r.backend.opens, 1 + 5 + 4, 1);
  EXPECT_EQ(r.notices.pending.size(), 1u) << "failed retries say nothing";
}

TEST(PacedClock, NoRetriesForWhatCanNeverWork) {
  SimPacer pacer;
  SimBackend backend(pacer);
  backend.available = false;
  backend.retryable = false;
  Notices notices;
  PacedClock clock(backend, pacer, notices, {});
  clock.play({0, 10, 700});
  for (int i = 0; i < 50; ++i) clock.waitUntil(periodsOf(10));
  EXPECT_EQ(backend.opens, 1);
  EXPECT_NEAR(pacer.seconds() - 3600, 10, 0.1);
}

TEST(PacedClock, AnOpenThatHangsIsGivenUpAndTriedAgain) {
  PaceSettings s;
  Rig r(s);
  r.backend.fail();
  r.backend.opensAfter = 100;  // a server that accepts the connection and never answers
  r.clock->play({0, 10, 700});
  r.waitUntil(periodsOf(12));
  EXPECT_GE(r.backend.drops, 2) << "the hanging opens were let go";
  EXPECT_LT(r.pacer.sleeps.size(), 40u) << "no busy waiting while an open is under way";
  r.backend.opensAfter = 0.5;
  r.waitUntil(periodsOf(20));
  EXPECT_TRUE(r.clock->hasSound());
}

TEST(PacedClock, StartsWaitingForASlowDeviceAtMostTheFirstOpenLimit) {
  struct Case {
    double opensAfter;
    bool sound;
  };
  for (const Case c : {Case{0.8, true}, Case{30, false}}) {
    SimPacer pacer;
    SimBackend backend(pacer);
    backend.opensAfter = c.opensAfter;
    Notices notices;
    PacedClock clock(backend, pacer, notices, {});
    EXPECT_EQ(clock.hasSound(), c.sound) << c.opensAfter;
    EXPECT_LE(pacer.seconds() - 3600, 3.01) << c.opensAfter;
    EXPECT_EQ(notices.pending.size(), c.sound ? 0u : 1u);
  }
}

TEST(PacedClock, TheDeviceTimeoutEndsTheProgramOnlyPastIt) {
  for (const int timeout : {0, 60}) {
    PaceSettings s;
    s.deviceTimeout = std::chrono::seconds(timeout);
    Rig r(s);
    r.clock->play({0, 100, 700});
    r.waitUntil(periodsOf(10));
    r.backend.fail();
    r.backend.available = false;
    bool ended = false;
    double endedAt = 0;
    const double lostAt = r.pacer.seconds();
    try {
      r.waitUntil(periodsOf(200));
    } catch (const Abandon& a) {
      ended = true;
      endedAt = r.pacer.seconds();
      EXPECT_EQ(a.reason, Abandon::Reason::DeviceGone);
      EXPECT_EQ(a.status, kDeviceGoneStatus);
    }
    EXPECT_EQ(ended, timeout > 0) << timeout;
    if (ended) {
      EXPECT_NEAR(endedAt - lostAt, 60, 1.5);
      EXPECT_NE(r.notices.pending.back().find("60 s"), std::string::npos) << r.notices.pending.back();
    }
  }
}

TEST(PacedClock, UnderflowsAreSaidOnce) {
  Rig r;
  r.clock->play({0, static_cast<std::uint32_t>(periodsOf(5)), 700});
  r.waitUntil(periodsOf(1));
  EXPECT_TRUE(r.notices.pending.empty());
  r.backend.dry = 1;
  r.waitUntil(periodsOf(2));
  r.backend.dry = 3;
  r.waitUntil(periodsOf(3));
  ASSERT_EQ(r.notices.pending.size(), 1u);
  EXPECT_NE(r.notices.pending.front().find("ran dry"), std::string::npos);
  EXPECT_EQ(r.clock->underflows(), 3u);
}

TEST(PacedClock, WaitingForInputLetsTheSoundEndThenRests) {
  Rig r;
  r.clock->play({0, static_cast<std::uint32_t>(periodsOf(0.5)), 700});
  r.clock->waitForInput();
  EXPECT_EQ(r.backend.idles, 1);
  ASSERT_EQ(r.pacer.sleeps.size(), 1u);
  EXPECT_NEAR(r.pacer.sleeps[0], 0.52, 0.01) << "woken when the sound has ended";
  r.clock->waitForInput();
  EXPECT_EQ(r.pacer.sleeps.back(), -1) << "then asleep until input";
}

// A stream that rested starts again a while after its first sound is handed
// over: what is heard (the screen, the PTT) waits for the device there,
// rather than running on from the real time it stood at while it rested.
TEST(PacedClock, AfterARestWhatIsHeardWaitsForTheDevice) {
  const WriteAhead ahead{periodsOf(0.2), periodsOf(1.0)};
  Rig r({}, true, ahead);
  r.backend.rests = true;
  r.backend.startsAfter = r.backend.latency = 0.4;
  const auto second = static_cast<std::uint32_t>(periodsOf(1.0));
  r.clock->play({0, second, 700});
  r.waitUntil(second);
  r.clock->waitForInput();  // played out: the stream rests
  r.clock->waitForInput();
  // Resting, what is heard is where real time stands, as each step asks.
  const Periods at = r.clock->now() + ahead.margin;
  EXPECT_GE(r.clock->playedOut() + 1, r.clock->now());
  r.clock->play({at, second, 700});
  const double handedOver = r.pacer.seconds();
  // The device sounds `at` 0.4 s after the handover; until then it is not heard.
  for (Periods t = at; t < at + periodsOf(0.5); t += periodsOf(0.05)) {
    r.clock->waitUntilPlayed(t);
    if (r.clock->playedOut() < at) continue;
    EXPECT_GE(r.pacer.seconds() - handedOver, 0.39) << "heard before the device sounded it";
    break;
  }
  EXPECT_GE(r.clock->playedOut(), at) << "heard once the device sounds it";
}

// A device that takes a longer latency where the program sleeps moves real
// time on at once, as far as the moment the program sleeps until and no
// further: what the program hands over next is not late.
TEST(PacedClock, ALatencyThatGrowsMovesRealTimeOnNoFurtherThanTheProgramSleeps) {
  Rig r({}, true, {periodsOf(0.2), periodsOf(1.0)});
  r.backend.grows = 1.0;
  r.clock->play({0, static_cast<std::uint32_t>(periodsOf(5)), 700});
  const Periods t = periodsOf(0.6);
  const std::size_t slept = r.pacer.sleeps.size();
  r.clock->waitUntil(t);
  ASSERT_FALSE(r.backend.sleptUntil.empty());
  EXPECT_EQ(r.backend.sleptUntil.back(), sampleAt(t, 48000));
  EXPECT_EQ(r.pacer.sleeps.size(), slept) << "real time moved on to there: no sleep";
  EXPECT_GE(r.clock->now(), t);
  EXPECT_LE(r.clock->now(), t + 1) << "and no further";
}

TEST(PacedClock, CutsAndTheEndReachTheBackEnd) {
  Rig r;
  r.clock->play({0, 1000, 700});
  r.clock->cut(300);
  r.clock->finish(400);
  r.clock->play({500, 10, 700});
  EXPECT_EQ(r.backend.cuts, (std::vector<Periods>{300, 400}));
  EXPECT_EQ(r.backend.finishes, 1);
  EXPECT_EQ(r.backend.played.size(), 1u) << "nothing after the end";
}

}  // namespace
}  // namespace cw
