// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "keyer/station_settings.h"
#include "platform/clock/sound_period.h"
#include "station/noise.h"
#include "station/qso.h"
#include "station/random.h"

namespace cw::test {
namespace {

// The generator's state has 24 bits and a float holds 24 significant bits, so state / 2^24 is
// exact and the draws can be compared with EXPECT_EQ.
constexpr float kTwoTo24 = 16777216.0f;

TEST(Random, StepFromTheLoadValue) {
  std::uint32_t state = kRandomLoadState;
  const float r = nextRandom(state);
  EXPECT_EQ(state, 0xB49EC3u);
  EXPECT_EQ(r, 0xB49EC3 / kTwoTo24);
}

// Bits 8 to 23 come from n alone: 30000 gives 0x0CDD over two different states. The values agree
// with the top two 16-bit words of n as a double, XORed: 30000 is 0x40DD4C00..., and 0x40DD ^
// 0x4C00 = 0x0CDD. The low byte passes through, as A7 and C3 show.
TEST(Random, ReseedReplacesBits8To23Only) {
  struct Case {
    std::int16_t n;
    std::uint32_t before, after;
  };
  for (const Case& c : {Case{30000, 0x050000, 0x0CDD00}, Case{10, 0xFFFFFF, 0x4024FF}, Case{5, 0x1234A7, 0x4014A7},
                        Case{30000, 0x0000C3, 0x0CDDC3}}) {
    SCOPED_TRACE(c.n);
    std::uint32_t state = c.before;
    reseedRandom(state, c.n);
    EXPECT_EQ(state, c.after);
  }
}

// The low byte is C3 here as it is without the reseed; only the bits above it differ.
TEST(Random, DrawAfterReseedOnTheLoadValue) {
  std::uint32_t state = kRandomLoadState;
  reseedRandom(state, 30000);
  const float r = nextRandom(state);
  EXPECT_EQ(state, 0x5107C3u);
  EXPECT_EQ(r, 5310403 / kTwoTo24);
}

TEST(Random, EveryDrawIsBelowOneAndAWholeMultiple) {
  // Starts from the largest 24-bit state, whose own quotient 16777215 / 2^24 is still below 1 as a
  // float.
  std::uint32_t state = 0xFFFFFF;
  for (int i = 0; i < 100000; ++i) {
    const float r = nextRandom(state);
    ASSERT_LT(r, 1.0f);
    ASSERT_GE(r, 0.0f);
    ASSERT_EQ(static_cast<double>(r) * kTwoTo24, static_cast<double>(state));
  }
}

TEST(Random, ProductsRoundDownOrHalfToEven) {
  struct Case {
    float r;
    // add joins the product before the rounding: 0.5 x 3 + 40 = 41.5 gives 42.
    std::int16_t x, add;
    std::int16_t floor, round;
  };
  const Case cases[] = {
      {0.5f, 5, 0, 2, 2},     // 2.5: the even neighbour
      {0.5f, 7, 0, 3, 4},     // 3.5
      {0.5f, 3, 40, 41, 42},  // 41.5
      {0.75f, 2, 0, 1, 2},    // 1.5
      {0.25f, 2, 0, 0, 0},    // 0.5
      {0.0f, 30000, 40, 0, 40},
      {16777215 / kTwoTo24, 30000, 0, 29999, 30000},
      {0.1f, 10, 0, 0, 1},    // 0.1f lies just below 0.1: 0.99999...
      {0.5f, -3, 0, -2, -2},  // -1.5: floor and ties to even both go down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " x " << c.x << " + " << c.add);
    // floorTimes takes no added term, so the floor column means nothing in the rows that add 40.
    if (c.add == 0) {
      EXPECT_EQ(floorTimes(c.r, c.x), c.floor);
    }
    EXPECT_EQ(roundTimes(c.r, c.x, c.add), c.round);
  }
}

// (frequency, ticks) of the bursts of a program that has drawn nothing before.
std::vector<std::pair<int, int>> bursts(int count) {
  StationSettings s;
  setDefaults(s);
  std::uint32_t state = kRandomLoadState;
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < count; ++i) {
    // Both draws move the same state, so the frequency must come first. It has its own statement
    // because the arguments of one call may be evaluated in either order.
    const int f = drawNoiseFrequency(s, state);
    out.emplace_back(f, drawNoiseDuration(s, state));
  }
  return out;
}

TEST(Noise, FirstTwentyBursts) {
  const std::vector<std::pair<int, int>> expected = {
      {4162, 6}, {467, 2},  {197, 3},  {850, 1},  {773, 1},  {1595, 9}, {2500, 4},
      {3416, 0}, {2500, 0}, {1443, 3}, {178, 1},  {558, 5},  {2803, 1}, {1547, 4},
      {3318, 6}, {4592, 0}, {2002, 0}, {2733, 4}, {58, 0},   {32767, 2}};
  EXPECT_EQ(bursts(20), expected);
}

// The first step of the first burst by hand: the draw after the reseed is 5310403 / 2^24 =
// 0.31652, times 30000 is 9495.7, so A = 9495. B is drawn below A, and the third draw turns it
// into the 4162 that opens the list above.
TEST(Noise, FirstBurstBounds) {
  std::uint32_t state = kRandomLoadState;
  reseedRandom(state, 30000);
  const std::int16_t a = floorTimes(nextRandom(state), 30000);
  const std::int16_t b = floorTimes(nextRandom(state), a);
  EXPECT_EQ(a, 9495);
  EXPECT_EQ(b, 5612);
}

// Each burst starts with a reseed that overwrites all but the low byte, so that byte is the only
// thing one burst hands to the next. It has 256 values, and the sequence runs through the whole
// cycle before it repeats.
TEST(Noise, BurstsRepeatAfter256) {
  const auto b = bursts(3 * 256);
  for (std::size_t n = 0; n + 256 < b.size(); ++n) ASSERT_EQ(b[n + 256], b[n]) << "burst " << n + 1;
  EXPECT_NE(b[1], b[0]);
}

// The frequency before its limits, from the generator's primitives.
std::int16_t drawnFrequency(std::uint32_t& state) {
  // One reseed, then three draws, each bound taken from the draw before. This crowds the results
  // towards the low end, and the added 40 is their floor.
  reseedRandom(state, 30000);
  const std::int16_t a = floorTimes(nextRandom(state), 30000);
  const std::int16_t b = floorTimes(nextRandom(state), a);
  return roundTimes(nextRandom(state), b, 40);
}

TEST(Noise, OneCycleOfFrequenciesAndDurations) {
  StationSettings s;
  setDefaults(s);
  int tones = 0, limited = 0, silences = 0;
  std::array<int, 10> durations{};
  std::uint32_t state = kRandomLoadState;
  for (int n = 0; n < 256; ++n) {
    // The copy lets the same draws be made twice. Equal states afterwards show that
    // drawNoiseFrequency used as many draws as the steps above.
    std::uint32_t probe = state;
    const std::int16_t drawn = drawnFrequency(probe);
    const std::int16_t f = drawNoiseFrequency(s, state);
    ASSERT_EQ(probe, state);
    const std::int16_t d = drawNoiseDuration(s, state);
    // A 2500 may be drawn as such or put in by the limit; only the drawn value tells them apart.
    // The three counts, 184 + 43 + 29, make 256, so no burst falls outside them.
    if (f == silenceHz) ++silences;
    else if (f == 2500 && drawn != 2500) ++limited;
    else if (f >= 40 && f <= 5000 && f == drawn) ++tones;
    // The bounds must hold before d is used as an index into the ten durations.
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 9);
    ++durations[static_cast<std::size_t>(d)];
  }
  EXPECT_EQ(tones, 184);
  EXPECT_EQ(limited, 43);
  EXPECT_EQ(silences, 29);
  EXPECT_EQ(durations, (std::array<int, 10>{62, 67, 39, 30, 23, 13, 7, 6, 5, 4}));
}

// Both edges of each range are here: 5000 is still played, 5001 to 9999 become 2500, and from
// 10000 on there is silence.
TEST(Noise, FrequencyLimits) {
  const std::pair<std::int16_t, std::int16_t> cases[] = {
      {40, 40}, {4999, 4999}, {5000, 5000}, {5001, 2500}, {9999, 2500}, {10000, silenceHz}, {29999, silenceHz}};
  for (const auto& [drawn, played] : cases) EXPECT_EQ(limitNoiseFrequency(drawn), played) << drawn;
}

// With the defaults no low byte draws A = 0; a bound of 0 forces it.
TEST(Noise, ZeroBoundGivesTheLowestFrequency) {
  StationSettings s;
  setDefaults(s);
  // A = floor(r x 0) = 0, so B is 0 too and the last step leaves round(0 + 40) = 40, whatever the
  // state.
  s.noiseFreqMax = 0;
  for (std::uint32_t state : {0x000000u, 0xFFFFFFu, 0x123456u}) EXPECT_EQ(drawNoiseFrequency(s, state), 40);
}

// Rounding r x 5 gives six results, and the two at the ends have half the width of the others: 0
// needs r x 5 up to 0.5. Hence 28 at each end against 41 to 56 between. The low bytes suffice
// because the reseed replaces the rest.
TEST(QsoPick, DistributionOverTheLowBytes) {
  std::array<int, 6> rounded{};
  for (std::uint32_t low = 0; low < 256; ++low) {
    std::uint32_t state = low;
    reseedRandom(state, 5);
    ++rounded[static_cast<std::size_t>(roundTimes(nextRandom(state), 5))];
  }
  EXPECT_EQ(rounded, (std::array<int, 6>{28, 56, 41, 47, 56, 28}));
}

TEST(QsoPick, ZeroIsDrawnAgain) {
  int zeros = 0;
  for (std::uint32_t low = 0; low < 256; ++low) {
    std::uint32_t state = low;
    reseedRandom(state, 5);
    // Keeps the low bytes whose first draw rounds to 0, the ones for which pickQsoFile has to draw
    // again.
    if (roundTimes(nextRandom(state), 5) != 0) continue;
    ++zeros;
    const std::uint32_t afterOneDraw = state & 0xFF;
    std::uint32_t picking = low;
    const std::int16_t pick = pickQsoFile(picking);
    EXPECT_GE(pick, 1);
    EXPECT_LE(pick, 5);
    // A pick that had stopped after one draw would leave this same low byte, so a different one
    // shows that the state moved on.
    EXPECT_NE(picking & 0xFF, afterOneDraw) << "low byte " << low << ": the 0 was not drawn again";
  }
  // Matches the 28 zeros of the distribution above, and makes sure the checks in the loop were
  // reached.
  EXPECT_EQ(zeros, 28);
}

}  // namespace
}  // namespace cw::test
