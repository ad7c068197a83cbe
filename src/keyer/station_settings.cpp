// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/station_settings.h"

#include <initializer_list>

#include "keyer/keyer.h"
#include "platform/sound/tone_queue.h"

namespace cw {

bool soundableToneHz(std::int16_t hz) { return soundableFrequency(hz); }

std::int16_t lowestSoundablePcTiming(const StationSettings& s) {
  const auto keysAtOrAbove0 = [&s](int timing) {
    for (std::int16_t speed : {s.speedSlow, s.speedGroupB, s.speedGroupC, s.speedCurrent}) {
      if (keyingUnit(static_cast<std::int16_t>(timing), speed) < 0) return false;
    }
    return true;
  };
  // Steps down from 0 while every speed still gives a unit of 0 or more, and stops at the 16-bit
  // floor. With speeds 9, 15 and 22 the smallest decides: -4 / 9 is -0.44 and rounds to 0, but -5
  // / 9 is -0.56 and rounds to -1, so the result is -4.
  int lowest = 0;
  while (lowest > -32768 && keysAtOrAbove0(lowest - 1)) --lowest;
  return static_cast<std::int16_t>(lowest);
}

std::string pcTimingRule(std::int16_t lowest) { return "must be from " + std::to_string(lowest) + " to 32767"; }

void setDefaults(StationSettings& s) {
  s.toneHz = 1000;
  s.timingDefault = 50;
  s.speedSlow = 9;
  s.speedGroupB = 15;
  s.speedGroupC = 22;
  s.speedCurrent = s.speedGroupC;
  s.idInterval = 300;
  s.noiseFreqMax = 30000;
  s.noiseDurMax = 10;
  // Computed from idInterval, which must be set first: 2 * 300 - 10 = 590.
  s.qsoThreshold = static_cast<std::int16_t>(2 * s.idInterval - 10);
  s.pcTiming = s.timingDefault;
}

// Leaves idText, idCount and burstCount as they were.
void resetForStartUp(StationRunState& r) {
  r.idLoaded = 0;
  r.qsoToggle = 0;
}

void setToneHz(StationSettings& s, std::int16_t hz) { s.toneHz = hz; }

void setPcTiming(StationSettings& s, std::int16_t timing) { s.pcTiming = timing == 0 ? s.timingDefault : timing; }

}  // namespace cw
