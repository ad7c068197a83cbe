// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two records that live for the whole run: the settings and the run state.
// Every number is a signed 16-bit integer that wraps past 32767.
#include <cstdint>
#include <string>

namespace cw {

struct StationSettings {
  std::int16_t toneHz = 0;
  std::int16_t timingDefault = 0;
  std::int16_t speedSlow = 0;
  std::int16_t speedGroupB = 0;
  std::int16_t speedGroupC = 0;
  std::int16_t speedCurrent = 0;
  std::int16_t idInterval = 0;
  std::int16_t noiseFreqMax = 0;
  std::int16_t noiseDurMax = 0;
  std::int16_t qsoThreshold = 0;
  std::int16_t pcTiming = 0;
};

struct StationRunState {
  std::string idText;
  std::int16_t idLoaded = 0;
  std::int16_t qsoToggle = 0;
  std::int16_t idCount = 0;
  std::int16_t burstCount = 0;
};

void setDefaults(StationSettings& s);
void resetForStartUp(StationRunState& r);
void setToneHz(StationSettings& s, std::int16_t hz);
// 0 stores timingDefault: pcTiming is never 0.
void setPcTiming(StationSettings& s, std::int16_t timing);

// The values the settings take, which the menu's screens, the options and the
// tone generator all go by: a tone the generator sounds (0 for silent keying,
// or from 37 Hz up), and a PC Timing from the lowest one that keeps the keying
// unit of every speed value at 0 or above. Anything else would only be refused
// later, at every keyed sound.
bool soundableToneHz(std::int16_t hz);
std::int16_t lowestSoundablePcTiming(const StationSettings& s);
// The rules in words, as screens C and D and the options say them after
// "Tone"/"--tone" and "PC Timing"/"--pc-timing".
inline constexpr const char* kToneRule = "must be 0 (silent) or from 37 to 32767 Hz";
std::string pcTimingRule(std::int16_t lowest);

// Adds one with the 16-bit wrap.
inline std::int16_t increment(std::int16_t v) { return static_cast<std::int16_t>(v + 1); }

}  // namespace cw
