// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The draws of one band-noise burst.
#include <cstdint>

#include "keyer/station_settings.h"

namespace cw {

// The burst's frequency: three draws after a reseed with noiseFreqMax, then
// the limits (above 5000 and below 10000 gives 2500, 10000 or more silenceHz).
std::int16_t drawNoiseFrequency(const StationSettings& s, std::uint32_t& randomState);
// The burst's whole number of ticks: two draws after a reseed with noiseDurMax.
std::int16_t drawNoiseDuration(const StationSettings& s, std::uint32_t& randomState);
// The limits alone, on a drawn frequency.
std::int16_t limitNoiseFrequency(std::int16_t drawn);

}  // namespace cw
