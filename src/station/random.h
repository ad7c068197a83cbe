// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's one random-number generator: a linear congruential generator
// on a 24-bit state, specified to the bit so that the noise and the QSO choices
// come out the same on every machine and compiler.
#include <cstdint>

namespace cw {

inline constexpr std::uint32_t kRandomLoadState = 0x050000;

// Steps the state and gives it over 2^24: 0 <= r < 1, exact in single precision.
float nextRandom(std::uint32_t& state);
// Bits 8 to 23 of the state become the XOR of the two top 16-bit words of n as
// an IEEE double; the low byte stays, so equal reseeds still vary as it moves on.
void reseedRandom(std::uint32_t& state, std::int16_t n);

// A draw times a 16-bit integer, plus `add`: exact (a draw is a multiple of
// 2^-24), then rounded down, or to the nearest with ties to even. The result
// wraps to 16 bits like every number of the station.
std::int16_t floorTimes(float r, std::int16_t x);
std::int16_t roundTimes(float r, std::int16_t x, std::int16_t add = 0);

}  // namespace cw
