// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyer/keyer.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// Sees every sound as the generator takes it, together with what the echo has
// put on the screen by then.
struct EchoProbe final : SoundOutput {
  explicit EchoProbe(const Screen& s) : screen(s) {}
  struct Heard {
    std::int16_t hz;
    std::uint32_t periods;
    std::string echoed;
  };
  void play(const ScheduledSound& s) override {
    heard.push_back({s.hz, s.length, screen.rowText(1).substr(0, screen.column - 1)});
  }
  void cut(Periods) override { ++cuts; }
  void finish(Periods) override {}

  const Screen& screen;
  std::vector<Heard> heard;
  int cuts = 0;
};

struct Probed {
  Probed() { setDefaults(s.st.settings); s.platform.sound.addOutput(probe); }
  SimSession s;
  EchoProbe probe{s.platform.display.screen};
};

constexpr std::int16_t S = silenceHz;

struct Sound {
  std::int16_t hz;
  float ticks;
};

struct TimelineCase {
  const char* name;
  std::int16_t pcTiming;
  std::int16_t toneHz;
  std::int16_t speed;
  std::string text;
  std::int16_t unit;
  std::vector<Sound> sounds;  // as handed to the generator, durations in ticks
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

class KeyedTimeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(KeyedTimeline, SoundsInOrderAfterTheEcho) {
  const TimelineCase& c = GetParam();
  Probed k;
  k.s.st.settings.pcTiming = c.pcTiming;
  k.s.st.settings.toneHz = c.toneHz;
  keyText(k.s.st, c.text, c.speed);
  EXPECT_EQ(k.s.st.unit, c.unit);
  EXPECT_EQ(k.s.platform.display.screen.rowText(1).substr(0, c.text.size()), c.text);
  EXPECT_EQ(k.probe.cuts, 0);
  ASSERT_EQ(k.probe.heard.size(), c.sounds.size());
  for (std::size_t i = 0; i < c.sounds.size(); ++i) {
    EXPECT_EQ(k.probe.heard[i].hz, c.sounds[i].hz) << "sound " << i;
    EXPECT_EQ(k.probe.heard[i].periods, soundPeriods(c.sounds[i].ticks)) << "sound " << i;
  }
  // Each character is on the screen before its first sound is queued, and the
  // one after it is not yet.
  if (c.text.size() == 1 && !c.sounds.empty()) {
    for (const auto& h : k.probe.heard) EXPECT_EQ(h.echoed, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyedTimeline,
    ::testing::Values(
        TimelineCase{"E_Unit2", 50, 1000, 22, "E", 2, {{1000, 1}, {S, 1}, {S, 1.5}}},
        TimelineCase{"Blank_Unit2", 50, 1000, 22, " ", 2, {{S, 1}, {S, 1}, {S, 1.5}}},
        TimelineCase{"Dash_Unit2", 50, 1000, 22, "T", 2, {{1000, 3}, {S, 1}, {S, 1.5}}},
        TimelineCase{"Dot_Unit3", 50, 1000, 15, "e", 3, {{1000, 1.5}, {S, 1.5}, {S, 2.25}}},
        TimelineCase{"A_Tone800", 50, 800, 22, "A", 2, {{800, 1}, {S, 1}, {800, 3}, {S, 1}, {S, 1.5}}},
        TimelineCase{"Unit6", 50, 1000, 9, "N", 6, {{1000, 9}, {S, 3}, {1000, 3}, {S, 3}, {S, 4.5}}},
        TimelineCase{"PcTiming55", 55, 1000, 22, "E", 2, {{1000, 1}, {S, 1}, {S, 1.5}}},
        TimelineCase{"PcTiming33", 33, 1000, 22, "E", 2, {{1000, 1}, {S, 1}, {S, 1.5}}},
        TimelineCase{"PcTiming12", 12, 1000, 22, "E", 1, {{1000, 0.5}, {S, 0.5}, {S, 0.75}}},
        TimelineCase{"NoPatternStillEnds", 50, 1000, 22, "!", 2, {{S, 1.5}}},
        TimelineCase{"SilentToneKeepsTiming", 50, 0, 22, "E", 2, {{0, 1}, {S, 1}, {S, 1.5}}},
        TimelineCase{"CarriageReturnIsDoubleHyphen", 50, 1000, 22, "\r", 2,
                     {{1000, 3}, {S, 1}, {1000, 1}, {S, 1}, {1000, 1}, {S, 1}, {1000, 1}, {S, 1},
                      {1000, 3}, {S, 1}, {S, 1.5}}},
        TimelineCase{"TwoWords", 50, 1000, 22, "E T", 2,
                     {{1000, 1}, {S, 1}, {S, 1.5}, {S, 1}, {S, 1}, {S, 1.5}, {1000, 3}, {S, 1}, {S, 1.5}}},
        // A refused tone keeps its place as silence of the same length.
        TimelineCase{"ToneBelow37BecomesSilence", 50, 36, 22, "A", 2,
                     {{S, 1}, {S, 1}, {S, 3}, {S, 1}, {S, 1.5}}},
        TimelineCase{"NegativeToneBecomesSilence", 50, -1000, 22, "E", 2, {{S, 1}, {S, 1}, {S, 1.5}}},
        // A negative unit gives durations no generator plays: only the echo.
        TimelineCase{"NegativeUnitOnlyEchoes", -50, 1000, 22, "PARIS", -2, {}},
        TimelineCase{"EmptyTextSetsTheUnit", 50, 1000, 9, "", 6, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keyer, FractionsReachTheGeneratorUnrounded) {
  // At unit 3 a dot is 1.5 ticks: 33 times 22ths of a tick, 49 periods. Had it
  // been rounded to 1 or 2 ticks it would sound 33 or 66.
  Probed k;
  k.s.st.settings.pcTiming = 3;
  keyText(k.s.st, "E", 1);
  ASSERT_EQ(k.probe.heard.size(), 3u);
  EXPECT_EQ(k.probe.heard[0].periods, 49u);
  EXPECT_EQ(k.probe.heard[1].periods, 49u);
  EXPECT_EQ(k.probe.heard[2].periods, 75u);  // 2.25 ticks: 49.5 rounds to 50, plus 25
}

TEST(Keyer, EchoComesBeforeEachCharactersSounds) {
  Probed k;
  keyText(k.s.st, "ET", 22);
  ASSERT_EQ(k.probe.heard.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(k.probe.heard[i].echoed, "E") << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(k.probe.heard[i].echoed, "ET") << i;
}

TEST(Keyer, UnitZeroEchoesAtOnceAndStopsAllSound) {
  Probed k;
  playSound(k.s.platform, 1000, 100);  // still sounding when the keying starts
  const Periods before = k.s.clock.now();
  k.s.st.settings.pcTiming = 11;
  keyText(k.s.st, "PARIS", 22);
  EXPECT_EQ(k.s.st.unit, 0);
  EXPECT_EQ(k.s.row(1), "PARIS");
  EXPECT_EQ(k.s.clock.now(), before);
  ASSERT_EQ(k.probe.heard.size(), 1u);  // only the sound played before
  EXPECT_GT(k.probe.cuts, 0);
  EXPECT_EQ(k.s.endOfSound(), before);  // the earlier sound is cut off
}

TEST(Keyer, UnpatternedCharactersAreEchoedUnchanged) {
  Probed k;
  const std::string text = std::string("a#\t\x80") + '\xFF';
  keyText(k.s.st, text, 22);
  EXPECT_EQ(k.s.platform.display.screen.rowText(1).substr(0, text.size()), text);
  // ".-" gives 5 sounds; each of the others its end-of-character silence alone.
  ASSERT_EQ(k.probe.heard.size(), 5u + 4u);
  for (std::size_t i = 5; i < k.probe.heard.size(); ++i) {
    EXPECT_EQ(k.probe.heard[i].hz, S);
    EXPECT_EQ(k.probe.heard[i].periods, soundPeriods(1.5f));
  }
}

TEST(Keyer, EmptyTextPrintsAndPlaysNothing) {
  Probed k;
  k.s.st.unit = 99;
  keyText(k.s.st, "", 22);
  EXPECT_EQ(k.s.st.unit, 2);
  EXPECT_EQ(k.s.platform.display.screen.column, 1);
  EXPECT_EQ(k.s.row(1), "");
  EXPECT_TRUE(k.probe.heard.empty());
  EXPECT_EQ(k.probe.cuts, 0);
}

TEST(Keyer, UnitRoundsHalfToEven) {
  struct Case {
    std::int16_t pcTiming, speed, unit;
  } cases[] = {
      {50, 22, 2}, {50, 15, 3}, {50, 9, 6},   {55, 22, 2},  {33, 22, 2},   {99, 22, 4},
      {12, 22, 1}, {11, 22, 0}, {-11, 22, 0}, {-12, 22, -1}, {70, 22, 3},  {70, 9, 8},
      {4, 9, 0},   {-4, 9, 0},  {-5, 9, -1},  {45, 10, 4},   {63, 18, 4},   {32767, 1, 32767},
      {-32768, 1, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(keyingUnit(c.pcTiming, c.speed), c.unit) << c.pcTiming << "/" << c.speed;
}

TEST(Keyer, SpeedValueZeroKeysSilentlyInsteadOfFailing) {
  Probed k;
  keyText(k.s.st, "E", 0);
  EXPECT_EQ(k.s.st.unit, 0);
  EXPECT_EQ(k.s.row(1), "E");
  EXPECT_TRUE(k.probe.heard.empty());
}

}  // namespace
}  // namespace cw::test
