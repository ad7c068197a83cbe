// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/noise.h"

#include "platform/clock/sound_period.h"
#include "station/random.h"

namespace cw {

// Draws a noise burst's pitch and length, each draw the upper bound of the next, so low values
// come up more often than high ones.
std::int16_t limitNoiseFrequency(std::int16_t f) {
  if (f > 5000 && f < 10000) f = 2500;
  if (f >= 10000) f = silenceHz;
  return f;
}

std::int16_t drawNoiseFrequency(const StationSettings& s, std::uint32_t& state) {
  reseedRandom(state, s.noiseFreqMax);
  const std::int16_t a = floorTimes(nextRandom(state), s.noiseFreqMax);
  const std::int16_t b = floorTimes(nextRandom(state), a);
  // With b at 0 the added 40 alone is the frequency.
  return limitNoiseFrequency(roundTimes(nextRandom(state), b, 40));
}

std::int16_t drawNoiseDuration(const StationSettings& s, std::uint32_t& state) {
  reseedRandom(state, s.noiseDurMax);
  const std::int16_t k = floorTimes(nextRandom(state), s.noiseDurMax);
  // k may be 0, which gives 0 ticks.
  return roundTimes(nextRandom(state), k);
}

}  // namespace cw
