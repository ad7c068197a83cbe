// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Characters to element patterns: "." dot, "-" dash, " " silent element.
#include <optional>
#include <string_view>

namespace cw {

struct MorseEntry {
  char key;
  std::string_view pattern;
};

// The 45 entries in the order they are searched.
const MorseEntry (&morseTable())[45];
// The pattern of one character, or none.
std::optional<std::string_view> morsePattern(unsigned char c);

}  // namespace cw
