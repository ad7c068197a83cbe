// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys texts in Morse: each character echoed, then its tones and silences.
#include <cstdint>
#include <string_view>

#include "keyer/station_settings.h"

namespace cw {

struct Platform;

// What the keyer works with: the machine it sounds and echoes through, the settings
// that give its tone and timing, and the unit it keys at, which outlives a call.
struct Keyer {
  Platform& platform;
  const StationSettings& settings;
  std::int16_t& unit;
};

// Sets the unit from pcTiming and the speed value, then keys every character.
void keyText(Keyer k, std::string_view text, std::int16_t speed);
// Keys one character at the current unit.
void keyCharacter(Keyer k, unsigned char c);
// pcTiming / speed in floating point, rounded half-even.
std::int16_t keyingUnit(std::int16_t pcTiming, std::int16_t speed);

}  // namespace cw
