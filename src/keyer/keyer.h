#pragma once
// Keys texts in Morse: each character echoed, then its tones and silences.
#include <cstdint>
#include <string_view>

#include "keyer/station.h"

namespace cw {

// Sets the unit from pcTiming and the speed value, then keys every character.
void keyText(Station& st, std::string_view text, std::int16_t speed);
// Keys one character at the current unit.
void keyCharacter(Station& st, unsigned char c);
// pcTiming / speed in floating point, rounded half-even.
std::int16_t keyingUnit(std::int16_t pcTiming, std::int16_t speed);

}  // namespace cw
