// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace cw {
namespace {

// Lies outside the range the gains used here allow, so a sample still holding it was never
// written, while a rendered 0.0f counts as written.
constexpr float kUntouched = 7.0f;

// Takes absolute sample positions, from inclusive and to exclusive; out[0] is sample from. The
// vector starts zeroed, so a zero in the result doesn't prove the renderer wrote it; tests that
// need that fill their own buffer with kUntouched.
std::vector<float> render(const Renderer& r, const std::vector<ScheduledSound>& sounds, std::uint64_t from,
                          std::uint64_t to) {
  std::vector<float> out(to - from);
  renderSounds(r, sounds, from, out);
  return out;
}

// Amplitude of the component at hz, as a fraction of full scale.
double goertzel(const std::vector<float>& x, double hz, double rate) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    // Goertzel recurrence: a resonator tuned to w that needs only its last two states, so one
    // frequency is measured without a full transform.
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  // Rounding can leave a tiny negative power, which sqrt would turn into NaN. The factor 2/N makes
  // a sine of amplitude A read as A when x holds whole cycles of it.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / double(x.size());
}

// Zero counts as positive, so a run of silence adds no changes. A full cycle gives two.
int signChanges(const std::vector<float>& x) {
  int n = 0;
  for (std::size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
  return n;
}

// The range is half open. At 48000 Hz a period is about 82.39 samples, so period 1 starts at 82
// and period 33 at 2719.
struct PlaceCase {
  std::uint32_t rate;
  Periods start;
  std::uint32_t length;
  std::uint64_t first, end;  // the samples rounded by hand from 2048 * rate / 1193180 per period
};

TEST(Renderer, ASoundOccupiesExactlyItsSamples) {
  const PlaceCase cases[] = {
      {48000, 0, 1, 0, 82},          {48000, 1, 32, 82, 2719},       {48000, 33, 16, 2719, 4037},
      {48000, 160, 65535, 13182, 5412495},
      {44100, 0, 1, 0, 76},          {44100, 1, 32, 76, 2498},       {44100, 33, 16, 2498, 3709},
      {44100, 49, 111, 3709, 12111},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, start " << c.start << ", length " << c.length);
    const Renderer r = makeRenderer({c.rate, 2.0, 1.0});
    const SampleSpan span = samplesOf({c.start, c.length, 700}, c.rate);
    EXPECT_EQ(span.first, c.first);
    EXPECT_EQ(span.end, c.end);
    // The end is the rounded position of the end period, not first plus a rounded length: 32
    // periods alone round to 2636 samples, and 82 + 2636 would stop at 2718, one short of the next
    // sound's start at 2719.
    EXPECT_EQ(span.end, sampleAt(c.start + c.length, c.rate));
    // Silence has to write its span too, as zeros over the marker.
    for (std::int16_t hz : {std::int16_t{700}, silenceHz}) {
      // Leaves ten samples to catch writes before the sound; the test for 10 keeps the unsigned
      // subtraction from wrapping when a sound starts at 0.
      const std::uint64_t from = span.first >= 10 ? span.first - 10 : 0;
      std::vector<float> out(span.end + 10 - from, kUntouched);
      renderSound(r, {c.start, c.length, hz}, from, out);
      for (std::uint64_t i = from; i < span.end + 10; ++i) {
        const bool inside = i >= span.first && i < span.end;
        ASSERT_EQ(out[i - from] != kUntouched, inside) << "sample " << i << " at " << hz << " Hz";
      }
    }
  }
  // Whole schedules: every edge at its own sample, from very late starts too.
  EXPECT_EQ(sampleAt(1000000, 48000), 82388240u);
  // Rounding each period to 76 samples would give 76000000 here, almost seven seconds late.
  EXPECT_EQ(sampleAt(1000000, 44100), 75694195u);
}

TEST(Renderer, ToneHasItsFrequency) {
  for (std::uint32_t rate : {48000u, 44100u}) {
    const Renderer r = makeRenderer({rate, 2.0, 1.0});
    const Periods second = periodAtOrAfter(rate, rate);
    for (std::int16_t hz : {std::int16_t{37}, std::int16_t{440}, std::int16_t{1000}, std::int16_t{3100},
                            std::int16_t{7000}}) {
      SCOPED_TRACE(testing::Message() << hz << " Hz at " << rate);
      // Exactly one second of samples, so every whole-number frequency completes whole cycles and
      // goertzel reads it without leakage from the other harmonics.
      const auto x = render(r, {{0, static_cast<std::uint32_t>(second), hz}}, 0, rate);
      EXPECT_NEAR(signChanges(x), 2 * hz, 2);
      // A square wave's fundamental is 4/pi of its level; the table is scaled to
      // its peak, which lies a little above the level.
      const double fundamental = goertzel(x, hz, rate);
      EXPECT_GT(fundamental, 0.95);
      EXPECT_LT(fundamental, 4.0 / std::numbers::pi + 0.01);
      // A square wave's third harmonic has a third of the fundamental's amplitude, but it exists
      // only below Nyquist. At 7000 Hz it is 21000, still under 22050.
      if (3 * hz < int(rate) / 2) {
        EXPECT_NEAR(goertzel(x, 3 * hz, rate) / fundamental, 1.0 / 3.0, 0.02);
      }
      EXPECT_LT(goertzel(x, 2 * hz, rate) / fundamental, 3e-3) << "a square wave has no even harmonics";
    }
  }
}

// A harmonic above Nyquist folds to its distance from the nearest multiple of the rate: 35000 at
// 48000 Hz lands on 13000, 77000 on 19000.
struct AliasCase {
  std::uint32_t rate;
  std::int16_t hz;
  std::vector<double> aliases;  // where harmonics above Nyquist would fold to
};

TEST(Renderer, HighTonesDoNotAlias) {
  const AliasCase cases[] = {
      {48000, 7000, {13000, 1000, 15000, 19000}},  // 35k, 49k, 63k, 77k fold back
      {44100, 5000, {19100, 9100, 900}},                          // 25k, 35k, 45k fold back
      {48000, 15000, {3000, 18000}},                              // only the fundamental is below Nyquist
  };
  for (const auto& c : cases) {
    const Renderer r = makeRenderer({c.rate, 2.0, 1.0});
    const auto x = render(r, {{0, static_cast<std::uint32_t>(periodAtOrAfter(c.rate, c.rate)), c.hz}}, 0, c.rate);
    const double fundamental = goertzel(x, c.hz, c.rate);
    for (double a : c.aliases) {
      // Unfiltered, the fifth harmonic of 7000 Hz would appear at 13000 with about 0.2 of the
      // fundamental, far over this limit.
      EXPECT_LT(goertzel(x, a, c.rate) / fundamental, 3e-4) << c.hz << " Hz at " << c.rate << ", alias at " << a;
    }
  }
  // A tone whose fundamental lies above Nyquist has nothing left to sound.
  const Renderer r = makeRenderer({48000, 2.0, 1.0});
  for (float v : render(r, {{0, 600, 30000}}, 0, 50000)) ASSERT_EQ(v, 0.0f);
}

TEST(Renderer, SilenceIsExactZeros) {
  const Renderer r = makeRenderer({48000, 2.0, 0.8});
  const std::vector<ScheduledSound> sounds = {
      {10, 40, 880}, {50, 30, silenceHz}, {80, 30, 0}, {110, 20, 600}, {200, 20, 1000}};
  // Filled with the marker so that the gaps pass only if renderSounds writes zeros there itself.
  std::vector<float> x(sampleAt(260, 48000) + 100, kUntouched);
  renderSounds(r, sounds, 0, x);
  auto allZero = [&](Periods a, Periods b) {
    for (std::uint64_t i = sampleAt(a, 48000); i < sampleAt(b, 48000); ++i) if (x[i] != 0.0f) return false;
    return true;
  };
  EXPECT_TRUE(allZero(0, 10)) << "before the first sound";
  EXPECT_TRUE(allZero(50, 110)) << "silenceHz and 0";
  EXPECT_TRUE(allZero(130, 200)) << "between sounds";
  EXPECT_TRUE(allZero(220, 260)) << "after the last sound";
  // Without these two checks a renderer that wrote nothing but zeros would pass.
  EXPECT_FALSE(allZero(10, 50));
  EXPECT_FALSE(allZero(110, 130));
}

TEST(Renderer, NoSampleExceedsTheGain) {
  for (double gain : {1.0, 0.5}) {
    const Renderer r = makeRenderer({48000, 2.0, gain});
    // Steps of about a quarter, 37, 47, 59 and so on, cover the range up to Nyquist at 48000 Hz in
    // few renders.
    for (int hz = 37; hz < 24000; hz = hz * 5 / 4 + 1) {
      // 100 periods end at sample 8239, so 8300 takes in the whole sound with both edges.
      for (float v : render(r, {{0, 100, static_cast<std::int16_t>(hz)}}, 0, 8300)) {
        ASSERT_LE(std::fabs(v), gain) << hz << " Hz";
      }
    }
  }
}

// The envelope a sound was given: its samples against the same sound keyed hard.
std::vector<double> envelopeOf(const ScheduledSound& s, double edgeMs, std::uint32_t rate) {
  const Renderer soft = makeRenderer({rate, edgeMs, 1.0});
  const Renderer hard = makeRenderer({rate, 0.0, 1.0});
  const SampleSpan span = samplesOf(s, rate);
  const auto a = render(soft, {s}, span.first, span.end);
  const auto b = render(hard, {s}, span.first, span.end);
  std::vector<double> env;
  // Near a zero crossing the quotient would mostly show rounding error, so those samples get -1.
  // They keep their place, so an index still counts samples from the sound's start, and callers
  // must skip negative values.
  for (std::size_t i = 0; i < a.size(); ++i) env.push_back(std::fabs(b[i]) > 0.05 ? a[i] / b[i] : -1.0);
  return env;
}

TEST(Renderer, EdgesRiseAndFallWithinEdgeMs) {
  const ScheduledSound s{0, 100, 1000};  // 8239 samples
  const auto env = envelopeOf(s, 2.0, 48000);
  const std::size_t edge = 96;  // 2 ms at 48 kHz
  const Renderer soft = makeRenderer({48000, 2.0, 1.0});
  const auto x = render(soft, {s}, 0, env.size());
  EXPECT_EQ(x[0], 0.0f);
  double last = 0;
  for (std::size_t i = 0; i < edge; ++i) {
    if (env[i] < 0) continue;
    EXPECT_GE(env[i], last - 1e-6) << "rise at " << i;
    EXPECT_LT(env[i], 1.0) << "rise at " << i;
    last = env[i];
  }
  // Written as i + edge because env.size() - edge would wrap for a sound shorter than one edge.
  for (std::size_t i = edge; i + edge < env.size(); ++i) {
    if (env[i] >= 0) {
      // Exact equality holds only if the steady part is the very same samples in both renders,
      // with no envelope error left over.
      ASSERT_EQ(env[i], 1.0) << "steady at " << i;
    }
  }
  // Starts at 1, since i = 0 would index one past the end. The fall is a raised cosine: 48 samples
  // from the end it stands at 0.5, and at the last sample near 0.0003, not quite zero.
  for (std::size_t i = 1; i < edge; ++i) {
    const std::size_t j = env.size() - i;  // i samples from the end
    if (env[j] >= 0 && env[i] >= 0) {
      EXPECT_NEAR(env[j], 0.5 - 0.5 * std::cos(std::numbers::pi * i / edge), 1e-5);
    }
  }
  EXPECT_LT(std::fabs(x.back()), 0.01);
}

TEST(Renderer, ShortSoundsGetShorterEdges) {
  // Two full edges of 96 samples don't fit into 82, so each shrinks to half the sound.
  const ScheduledSound s{5, 1, 3000};  // 82 samples: edges of 41
  const auto env = envelopeOf(s, 2.0, 48000);
  ASSERT_EQ(env.size(), 82u);
  double peak = 0;
  for (double e : env) peak = std::max(peak, e);
  // Sample 41 is 41 from either end, where the rise is complete and the fall has not begun.
  EXPECT_EQ(peak, 1.0) << "the middle sample plays at full level";
  for (std::size_t i = 1; i < 41; ++i) {
    if (env[i] >= 0) {
      EXPECT_NEAR(env[i], 0.5 - 0.5 * std::cos(std::numbers::pi * i / 41), 1e-5);
    }
  }
}

TEST(Renderer, HardEdgesStartAtFullLevel) {
  const Renderer hard = makeRenderer({48000, 0.0, 1.0});
  const Renderer soft = makeRenderer({48000, 2.0, 1.0});
  // Eleven samples into a 96-sample rise the envelope has reached only about 0.03, which keeps the
  // soft peak under 0.1 while the hard one is near full level.
  auto firstQuarterPeak = [](const Renderer& r) {
    const auto x = render(r, {{0, 50, 1000}}, 0, 12);  // a quarter of a 1000 Hz cycle
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    return peak;
  };
  EXPECT_GT(firstQuarterPeak(hard), 0.9f);
  EXPECT_LT(firstQuarterPeak(soft), 0.1f);
}

TEST(Renderer, CutEndsTheSoundingOneAndDropsTheRest) {
  struct CutCase {
    Periods at;
    std::vector<ScheduledSound> expected;
  };
  const std::vector<ScheduledSound> schedule = {{0, 100, 700}, {100, 100, 800}, {200, 50, silenceHz}};
  // A cut at 100 keeps the sound that ends there and drops the one that starts there; a cut at
  // 400, past the schedule's end at 250, changes nothing.
  const CutCase cases[] = {
      {150, {{0, 100, 700}, {100, 50, 800}}},
      {100, {{0, 100, 700}}},
      {1, {{0, 1, 700}}},
      {0, {}},
      {400, schedule},
  };
  for (const auto& c : cases) {
    auto sounds = schedule;
    cutSounds(sounds, c.at);
    ASSERT_EQ(sounds.size(), c.expected.size()) << "cut at " << c.at;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      EXPECT_EQ(sounds[i].start, c.expected[i].start);
      EXPECT_EQ(sounds[i].length, c.expected[i].length) << "cut at " << c.at;
      EXPECT_EQ(sounds[i].hz, c.expected[i].hz);
    }
  }
  // The cut sound falls off inside its new length and is silent from the cut.
  auto sounds = schedule;
  cutSounds(sounds, 150);
  const Renderer r = makeRenderer({48000, 2.0, 1.0});
  const auto x = render(r, sounds, 0, sampleAt(260, 48000));
  const std::uint64_t cutSample = sampleAt(150, 48000);
  // The fall must be fitted to the shortened length; keeping the old envelope would break the tone
  // off at full level, heard as a click.
  EXPECT_LT(std::fabs(x[cutSample - 1]), 0.01);
  for (std::uint64_t i = cutSample; i < x.size(); ++i) ASSERT_EQ(x[i], 0.0f);
}

TEST(Renderer, AnyPiecesGiveTheSameSamples) {
  const std::vector<ScheduledSound> sounds = {
      {3, 1, 4000}, {4, 7, 37}, {11, 49, 1000}, {60, 33, silenceHz}, {93, 160, 2345}, {400, 2, 987}};
  for (std::uint32_t rate : {48000u, 44100u}) {
    const Renderer r = makeRenderer({rate, 2.0, 0.7});
    const std::uint64_t total = sampleAt(450, rate);
    const auto whole = render(r, sounds, 0, total);
    std::vector<float> pieces;
    // A fixed seed makes the piece sizes the same on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (std::uint64_t at = 0; at < total;) {
      seed = seed * 1103515245u + 12345u;
      // Pieces of 1 to 700 samples, the last limited to what remains. The shift is there because
      // the low bits of this generator repeat after short cycles.
      const std::uint64_t n = std::min<std::uint64_t>(1 + (seed >> 16) % 700, total - at);
      const auto part = render(r, sounds, at, at + n);
      pieces.insert(pieces.end(), part.begin(), part.end());
      at += n;
    }
    ASSERT_EQ(pieces.size(), whole.size());
    // Compared without tolerance: a sample may depend only on its absolute position, never on
    // where a call began, so phase or envelope state carried from the start of a buffer would show
    // here.
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(pieces[i], whole[i]) << "sample " << i << " at " << rate;
  }
}

TEST(Renderer, Int16RoundsAndClips) {
  const std::vector<float> in = {0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, -0.5f, 1e-6f};
  std::vector<std::int16_t> out(in.size());
  toInt16(in, out);
  // Full scale is 32767 on both sides, so -32768 is not produced even for -3.0. Half scale is
  // 16383.5 and gives 16384, where truncation would give 16383.
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32767, 16384, -16384, 0}));
}

}  // namespace
}  // namespace cw
