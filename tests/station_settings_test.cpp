// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "keyer/station_settings.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// Drives a simulated session and the plain settings functions to pin the station's starting values
// and the rules for changing them. A session runs its start-up, takes typed keys on a simulated
// clock, and leaves its settings and run state to be inspected afterwards. The later tests need no
// session: they fill a settings object by setDefaults and then call one setter on it.
TEST(StationSettings, DefaultsInForceAfterTheStartUp) {
  SimSession s;
  s.terminal.type(ticks(200), key(kEscape));
  ASSERT_EQ(s.run(), 0);
  const StationSettings& st = s.st.settings;
  EXPECT_EQ(st.toneHz, 1000);
  EXPECT_EQ(st.timingDefault, 50);
  EXPECT_EQ(st.speedSlow, 9);
  EXPECT_EQ(st.speedGroupB, 15);
  EXPECT_EQ(st.speedGroupC, 22);
  EXPECT_EQ(st.speedCurrent, 22);
  EXPECT_EQ(st.idInterval, 300);
  EXPECT_EQ(st.noiseFreqMax, 30000);
  EXPECT_EQ(st.noiseDurMax, 10);
  EXPECT_EQ(st.qsoThreshold, 590);
  EXPECT_EQ(st.pcTiming, 50);
  EXPECT_EQ(s.st.run.idLoaded, 0);
  EXPECT_EQ(s.st.run.qsoToggle, 0);
}

// The run state is reset first, the settings only after the signature and pauses.
TEST(StationSettings, StartUpResetsRunStateFirstAndSettingsLast) {
  SimSession s;
  s.logHandovers();
  s.st.settings.toneHz = 800;
  s.st.settings.pcTiming = 70;
  s.st.run = {"N0CALL", 1, 1, 299, 42};
  int checked = 0;
  // The hook runs at each handover during the run, so the old 800 and 70 must still stand every
  // time. The count of 15 below keeps the test from passing if the hook never ran.
  s.handovers.onHandover = [&](std::size_t) {
    EXPECT_EQ(s.st.settings.toneHz, 800);
    EXPECT_EQ(s.st.settings.pcTiming, 70);
    EXPECT_EQ(s.st.settings.qsoThreshold, 0);
    EXPECT_EQ(s.st.run.idLoaded, 0);
    EXPECT_EQ(s.st.run.qsoToggle, 0);
    ++checked;
  };
  s.terminal.type(ticks(200), key(kEscape));
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(checked, 15);
  EXPECT_EQ(s.st.settings.toneHz, 1000);
  EXPECT_EQ(s.st.settings.pcTiming, 50);
  EXPECT_EQ(s.st.run.idText, "N0CALL");
  EXPECT_EQ(s.st.run.idCount, 299);
  EXPECT_EQ(s.st.run.burstCount, 42);
}

TEST(StationSettings, DerivedFieldsFollowTheFieldsAssignedBefore) {
  StationSettings st;
  // Stale values: a derived field worked out before its source is reset would show, for example,
  // speedCurrent 7 or pcTiming 3.
  st.speedGroupC = 7;
  st.idInterval = 11;
  st.timingDefault = 3;
  setDefaults(st);
  EXPECT_EQ(st.speedCurrent, 22);
  EXPECT_EQ(st.qsoThreshold, 590);
  EXPECT_EQ(st.pcTiming, 50);
}

TEST(StationSettings, PcTimingIsNeverZero) {
  struct Case {
    int entered, stored;
  };
  const Case cases[] = {{0, 50}, {70, 70}, {50, 50}, {1, 1}, {-5, -5}, {32767, 32767}, {-32768, -32768}};
  for (const auto& c : cases) {
    StationSettings st;
    setDefaults(st);
    // 99 is no expected result, so a setter that stored nothing would fail, even for 0 and 50.
    st.pcTiming = 99;
    setPcTiming(st, static_cast<std::int16_t>(c.entered));
    EXPECT_EQ(st.pcTiming, c.stored) << c.entered;
  }
  StationSettings changed;
  setDefaults(changed);
  changed.timingDefault = 40;  // 0 falls back to whatever timingDefault holds
  setPcTiming(changed, 0);
  EXPECT_EQ(changed.pcTiming, 40);
}

TEST(StationSettings, ToneStoredAsEntered) {
  // Unlike PC timing, a tone of 0 is kept, and negative values are not clamped.
  for (int hz : {800, 0, 20, -1, 32767}) {
    StationSettings st;
    setDefaults(st);
    setToneHz(st, static_cast<std::int16_t>(hz));
    EXPECT_EQ(st.toneHz, hz);
  }
}

TEST(StationSettings, CountersWrapPast32767) {
  // 32768 does not fit in 16 signed bits, so the count continues from the lowest value.
  EXPECT_EQ(increment(32767), -32768);
  EXPECT_EQ(increment(-1), 0);
  EXPECT_EQ(increment(299), 300);
}

}  // namespace
}  // namespace cw::test
