// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output level, given in dB below full scale, and the gain it sets.
#include <optional>
#include <string_view>

namespace cw {

inline constexpr double kDefaultLevelDb = -6.0;
inline constexpr double kLowestLevelDb = -60.0;
inline constexpr double kHighestLevelDb = 0.0;

// The linear amplitude factor of a level: 0 dB is full scale, -6 dB about half.
double gainOfLevel(double db);

// A level written as a decimal number of dB from -60 to 0 ("-6", "-12.5", "0");
// nothing for any other text, so that a typo never reaches the transmitter.
std::optional<double> parseLevel(std::string_view text);

}  // namespace cw
