// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which tone and PC Timing values the screens accept: those the tone generator
// can sound. Anything else would only be refused later, at every keyed sound.
#include <cstdint>
#include <string>

#include "keyer/station_settings.h"

namespace cw {

// 0 (silent keying) or a frequency from 37 Hz up.
bool soundableToneHz(std::int16_t hz);
// The rule of both, as screen C and the options say it after "Tone" and "--tone".
inline constexpr const char* kToneRule = "must be 0 (silent) or from 37 to 32767 Hz";
// What screen C says of a tone it refuses.
std::string toneRefusal();
// The lowest PC Timing that keeps the keying unit of every speed value in the
// settings at 0 or above.
std::int16_t lowestSoundablePcTiming(const StationSettings& s);
// The rule, as screen D and the options say it after "PC Timing" and "--pc-timing".
std::string pcTimingRule(std::int16_t lowest);
// What screen D says of a PC Timing below that.
std::string pcTimingRefusal(std::int16_t lowest);

}  // namespace cw
