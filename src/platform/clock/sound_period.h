// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time of the tone generator. A tick is 65536 cycles of the 1193180 Hz timer;
// a sound period, the unit in which every sound is scheduled, is 1/32 tick.
#include <cstdint>

namespace cw {

using Periods = std::uint64_t;  // schedule time, counted from the generator's start
inline constexpr Periods kNever = ~Periods{0};  // no moment: never

inline constexpr std::int64_t kTimerHz = 1193180;
inline constexpr std::int64_t kTimerCyclesPerPeriod = 2048;
inline constexpr int kPeriodsPerTick = 32;
inline constexpr std::int16_t silenceHz = 32767;

// Seconds of one sound period, about 1/582.6 s.
inline constexpr double kPeriodSeconds = double(kTimerCyclesPerPeriod) / double(kTimerHz);

// The schedule length of a number of seconds, to the nearest period.
inline Periods periodsOfSeconds(double seconds) {
  return seconds <= 0 ? 0 : static_cast<Periods>(seconds / kPeriodSeconds + 0.5);
}

// The sample at which period p begins at the given rate, rounded to the nearest
// sample. Computed in integers so that every renderer places every edge alike.
constexpr std::uint64_t sampleAt(Periods p, std::uint32_t rate) {
  const std::uint64_t num = std::uint64_t(kTimerCyclesPerPeriod) * rate;
  const std::uint64_t den = std::uint64_t(kTimerHz);
  return (p / den) * num + ((p % den) * num + den / 2) / den;
}

// The first period whose start lies at or after the given sample.
constexpr Periods periodAtOrAfter(std::uint64_t sample, std::uint32_t rate) {
  const std::uint64_t num = std::uint64_t(kTimerCyclesPerPeriod) * rate;
  const std::uint64_t den = std::uint64_t(kTimerHz);
  Periods p = (sample / num) * den + ((sample % num) * den) / num;
  while (sampleAt(p, rate) < sample) ++p;
  while (p > 0 && sampleAt(p - 1, rate) >= sample) --p;
  return p;
}

// Hundredths of a second in a day.
inline constexpr std::int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

}  // namespace cw
