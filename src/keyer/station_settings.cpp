// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/station_settings.h"

namespace cw {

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
  s.qsoThreshold = static_cast<std::int16_t>(2 * s.idInterval - 10);
  s.pcTiming = s.timingDefault;
}

void resetForStartUp(StationRunState& r) {
  r.idLoaded = 0;
  r.qsoToggle = 0;
}

void setToneHz(StationSettings& s, std::int16_t hz) { s.toneHz = hz; }

void setPcTiming(StationSettings& s, std::int16_t timing) { s.pcTiming = timing == 0 ? s.timingDefault : timing; }

}  // namespace cw
