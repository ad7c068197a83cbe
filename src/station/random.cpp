// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/random.h"

#include <bit>

namespace cw {

namespace {

constexpr std::uint32_t kMultiplier = 0xFD43FD;
constexpr std::uint32_t kIncrement = 0xC39EC3;
constexpr std::uint32_t kMask = 0xFFFFFF;
constexpr int kFractionBits = 24;

// The draw as the integer it is over 2^24. Every float nextRandom gives is such
// a multiple; anything else is cut to one so the arithmetic stays integral.
std::int64_t scaled(float r) { return static_cast<std::int64_t>(static_cast<double>(r) * (1 << kFractionBits)); }

}  // namespace

float nextRandom(std::uint32_t& state) {
  state = static_cast<std::uint32_t>((std::uint64_t{state & kMask} * kMultiplier + kIncrement) & kMask);
  return static_cast<float>(state) / static_cast<float>(1 << kFractionBits);
}

void reseedRandom(std::uint32_t& state, std::int16_t n) {
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(n));
  const auto high = static_cast<std::uint32_t>(bits >> 48);
  const auto next = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  state = ((high ^ next) << 8) | (state & 0xFF);
}

std::int16_t floorTimes(float r, std::int16_t x) {
  // The right shift of a signed value rounds toward minus infinity: the floor.
  return static_cast<std::int16_t>((scaled(r) * x) >> kFractionBits);
}

std::int16_t roundTimes(float r, std::int16_t x, std::int16_t add) {
  const std::int64_t value = scaled(r) * x + (std::int64_t{add} << kFractionBits);
  std::int64_t q = value >> kFractionBits;
  const std::int64_t rest = value - (q << kFractionBits);
  constexpr std::int64_t half = std::int64_t{1} << (kFractionBits - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return static_cast<std::int16_t>(q);
}

}  // namespace cw
