// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/keyer.h"

#include <cmath>

#include "keyer/morse_table.h"
#include "platform/platform.h"

namespace cw {

std::int16_t keyingUnit(std::int16_t pcTiming, std::int16_t speed) {
  const double q = static_cast<double>(pcTiming) / static_cast<double>(speed);
  const double r = std::nearbyint(q);
  if (!(r >= -32768.0 && r <= 32767.0)) return 0;  // speed 0: no sensible unit, keep silent
  return static_cast<std::int16_t>(r);
}

namespace {

// A sound the generator refuses (a negative unit, an unsoundable tone) keeps its
// place in the rhythm as silence when its length can be sounded at all, so the
// echo and the timing of the rest of the text stay as they are.
void keySound(Platform& p, std::int16_t hz, float ticks) {
  try {
    playSound(p, hz, ticks);
  } catch (const SoundRefused&) {
    if (ticks > 0.0f && ticks <= 65535.0f) {
      try {
        playSound(p, silenceHz, ticks);
      } catch (const SoundRefused&) {
      }
    }
  }
}

}  // namespace

void keyCharacter(Keyer k, unsigned char c) {
  const char echo = static_cast<char>(c);
  printText(k.platform, std::string_view(&echo, 1), false);
  characterSounds(k.settings, k.unit, c, [&](std::int16_t hz, float ticks) { keySound(k.platform, hz, ticks); });
}

void keyText(Keyer k, std::string_view text, std::int16_t speed) {
  k.unit = keyingUnit(k.settings.pcTiming, speed);
  const std::size_t length = text.size();
  for (std::size_t i = 0; i < length; ++i) keyCharacter(k, static_cast<unsigned char>(text[i]));
}

}  // namespace cw
