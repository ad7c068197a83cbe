// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys texts in Morse: each character echoed, then its tones and silences.
#include <cstdint>
#include <optional>
#include <string_view>

#include "keyer/morse_table.h"
#include "keyer/station_settings.h"
#include "platform/clock/sound_period.h"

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

// The sounds keyCharacter keys for `c` at `unit`, in their order, each handed
// to `sound` as its frequency and duration in ticks: the one list of them, for
// keying and for knowing how long a character lasts before it is keyed.
template <typename Sound>
void characterSounds(const StationSettings& s, std::int16_t unit, unsigned char c, Sound&& sound);
// pcTiming / speed in floating point, rounded half-even.
std::int16_t keyingUnit(std::int16_t pcTiming, std::int16_t speed);

template <typename Sound>
void characterSounds(const StationSettings& s, std::int16_t unit, unsigned char c, Sound&& sound) {
  const float u = unit;
  if (const auto pattern = morsePattern(c)) {
    for (char element : *pattern) {
      if (element == '.') sound(s.toneHz, u / 2.0f);
      else if (element == '-') sound(s.toneHz, u * 1.5f);
      else sound(silenceHz, u * 0.5f);
      sound(silenceHz, u / 2.0f);
    }
  }
  sound(silenceHz, u * 0.75f);
}

}  // namespace cw
