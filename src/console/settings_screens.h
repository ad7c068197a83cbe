#pragma once
// Which tone and PC Timing values the screens accept: those the tone generator
// can sound. Anything else would only be refused later, at every keyed sound.
#include <cstdint>

#include "keyer/station_settings.h"

namespace cw {

// 0 (silent keying) or a frequency from 37 Hz up.
bool soundableToneHz(std::int16_t hz);
// The lowest PC Timing that keeps the keying unit of every speed value in the
// settings at 0 or above.
std::int16_t lowestSoundablePcTiming(const StationSettings& s);

}  // namespace cw
