// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sound/tone_queue.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

TEST(SoundLength, PeriodsOfADuration) {
  struct Case {
    float ticks;
    std::uint32_t periods;
  };
  const Case cases[] = {
      {0.02f, 0},       // n = 0.44 rounds to 0: nothing plays
      {0.0625f, 1},     // n = 1.375 -> 1
      {0.1f, 3},        // n = 2.2 -> 2
      {0.13f, 4},       // n = 2.86 -> 3
      {0.5f, 16},       // n = 11, 11 + 5
      {1.0f, 33},       // n = 22
      {1.5f, 49},       // n = 33, 33 + 16
      {5.0f, 165},
      {15.0f, 495},
      {1985.0f, 65505},  // n = 43670: the last below the period cap
      {1986.0f, 65535},  // n = 43692 would give 65538 periods
      {2978.0f, 65535},  // n = 65516
      {3000.0f, 65535},  // n = 66000 is capped at 65535 first
      {65535.0f, 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(soundLength(c.ticks), c.periods) << c.ticks;
}

TEST(SoundLength, DurationsOutOfRangeAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float t : {-0.001f, -1.0f, -65536.0f, std::nextafter(65535.0f, inf), 65536.0f, 1e30f, inf, -inf, nan}) {
    EXPECT_THROW(soundLength(t), SoundRefused) << t;
  }
}

TEST(CheckFrequency, RefusesOneToThirtySixAndNegatives) {
  for (int hz : {-32768, -1000, -1, 1, 2, 20, 36}) {
    EXPECT_THROW(checkFrequency(static_cast<std::int16_t>(hz)), SoundRefused) << hz;
  }
  for (int hz : {0, 37, 38, 440, 1000, 30000, 32767}) {
    EXPECT_NO_THROW(checkFrequency(static_cast<std::int16_t>(hz))) << hz;
  }
}

// playSound on the simulated machine: no keys, so each wait jumps straight to
// the moment the queue rule gives.
struct QueueCall {
  Periods before;    // the clock is first advanced here (0: no advance)
  float ticks;
  Periods returns;   // clock when the call returns
  Periods starts;    // where its sound is scheduled
  bool afterInput = false;  // the program waited for input before the call
};

void runCalls(const std::vector<QueueCall>& calls) {
  SimSession s;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i);
    const QueueCall& c = calls[i];
    if (c.before > 0) s.clock.advanceTo(c.before);
    if (c.afterInput) s.platform.sound.idle();
    playSound(s.platform, 1000, c.ticks);
    EXPECT_EQ(s.clock.now(), c.returns);
    ASSERT_EQ(s.sound.sounds.size(), i + 1);
    EXPECT_EQ(s.sound.sounds[i].start, c.starts);
    EXPECT_EQ(s.sound.sounds[i].length, soundLength(c.ticks));
  }
}

TEST(QueueRule, IdleGeneratorQueuesAtOnce) {
  runCalls({{100, 10, 100, 100, true}});
}

TEST(QueueRule, WithNothingWaitingTheNextCallWaitsForTheLastPeriod) {
  // A 10-tick sound lasts 330 periods; its last period begins at 329.
  runCalls({{0, 10, 0, 0}, {0, 5, 329, 330}});
}

TEST(QueueRule, SoundAlreadyInItsLastPeriodDoesNotMakeTheCallWait) {
  runCalls({{0, 10, 0, 0}, {329, 5, 329, 330}});
}

TEST(QueueRule, OneWaitingIsAllowedTwoAreNot) {
  runCalls({
      {0, 10, 0, 0},
      {0, 1, 329, 330},    // waits for the last period of the first
      {0, 1, 329, 363},    // one waits: may queue in the same period
      {0, 1, 362, 396},    // two wait: until the second is in its last period
      {0, 1, 395, 429},
  });
}

TEST(QueueRule, SteadyRunReturnsAsTheSoundTwoPlacesBeforeEnds) {
  runCalls({
      {0, 10, 0, 0},
      {0, 10, 329, 330},
      {0, 10, 329, 660},
      {0, 10, 659, 990},
      {0, 10, 989, 1320},
      {0, 10, 1319, 1650},
  });
}

TEST(QueueRule, OnePeriodSoundsAreAlwaysInTheirLastPeriod) {
  runCalls({
      {0, 0.0625f, 0, 0},
      {0, 0.0625f, 0, 1},
      {0, 0.0625f, 0, 2},
      {0, 0.0625f, 1, 3},
      {0, 0.0625f, 2, 4},
  });
}

TEST(QueueRule, AfterSilenceASoundStartsWhenQueued) {
  runCalls({{0, 1, 0, 0}, {1000, 1, 1000, 1000, true}, {5000, 2, 5000, 5000, true}});
}

TEST(QueueRule, ALateCallKeepsTheSchedule) {
  // The program woke up late: the calls return at once, and each sound still
  // starts where the queue rule puts it, not where real time stands.
  runCalls({{0, 10, 0, 0}, {0, 10, 329, 330}, {400, 10, 400, 660}, {900, 1, 900, 990}, {0, 1, 989, 1023}});
}

TEST(PlaySound, DurationZeroStopsAllSoundAndDropsTheQueue) {
  for (const Periods late : {Periods{0}, Periods{60}}) {
    SimSession s;
    for (int i = 0; i < 4; ++i) playSound(s.platform, 1000, 10);
    ASSERT_EQ(s.clock.now(), 659u);
    // However late the program comes to it, the stop falls where the queue
    // rule handed it over: the moment the last sound was handed over.
    s.clock.advanceTo(659 + late);
    EXPECT_NO_THROW(playSound(s.platform, 5, 0));  // the frequency is not checked
    EXPECT_EQ(s.clock.now(), 659 + late) << "no wait";
    EXPECT_EQ(s.sound.cuts, std::vector<Periods>{659});
    ASSERT_EQ(s.sound.sounds.size(), 2u) << "the ones waiting never sound";
    EXPECT_EQ(s.sound.sounds[1].start + s.sound.sounds[1].length, 659u) << "the one sounding ends there";
    EXPECT_TRUE(s.platform.sound.tone().sounds.empty());
    // The generator is idle again: the next sound starts there at once.
    playSound(s.platform, 1000, 10);
    EXPECT_EQ(s.sound.sounds.back().start, 659u);
  }
}

TEST(PlaySound, SoundTooShortToPlayDoesNothingAtAll) {
  SimSession s;
  for (int i = 0; i < 3; ++i) playSound(s.platform, 1000, 10);
  const Periods now = s.clock.now();
  for (int hz : {5, -1, 1000}) EXPECT_NO_THROW(playSound(s.platform, static_cast<std::int16_t>(hz), 0.02f)) << hz;
  EXPECT_EQ(s.clock.now(), now);  // no wait, though the queue is full
  EXPECT_EQ(s.sound.sounds.size(), 3u);
  EXPECT_TRUE(s.sound.cuts.empty());
}

TEST(PlaySound, RefusedSoundsQueueNothingAndLeaveTheGeneratorWorking) {
  struct Case {
    int hz;
    float ticks;
  };
  const Case refused[] = {{1000, -1}, {1000, -0.001f}, {1000, 65536}, {1, 1}, {36, 1}, {-1, 1}, {-32768, 5}};
  SimSession s;
  for (const auto& c : refused) {
    EXPECT_THROW(playSound(s.platform, static_cast<std::int16_t>(c.hz), c.ticks), SoundRefused) << c.hz << " " << c.ticks;
  }
  EXPECT_TRUE(s.sound.sounds.empty());
  EXPECT_TRUE(s.platform.sound.tone().sounds.empty());
  for (int hz : {0, 37, int{silenceHz}}) playSound(s.platform, static_cast<std::int16_t>(hz), 1);
  ASSERT_EQ(s.sound.sounds.size(), 3u);
  EXPECT_EQ(s.sound.sounds[2].hz, silenceHz);
  EXPECT_EQ(s.sound.sounds[2].start, 66u);  // back to back: the refusals left no trace
}

}  // namespace
}  // namespace cw::test
