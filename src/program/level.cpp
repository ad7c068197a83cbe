// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/level.h"

#include <charconv>
#include <cmath>

namespace cw {

double gainOfLevel(double db) { return std::pow(10.0, db / 20.0); }

std::optional<double> parseLevel(std::string_view text) {
  double db = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars reads "inf", "nan" and hexadecimal forms too; a level is plain digits.
  for (char c : text) {
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  const auto [end, ec] = std::from_chars(first, last, db);
  if (ec != std::errc() || end != last || text.empty()) return std::nullopt;
  if (!(db >= kLowestLevelDb && db <= kHighestLevelDb)) return std::nullopt;
  return db == 0.0 ? 0.0 : db;  // "-0" is full scale, as "0"
}

}  // namespace cw
