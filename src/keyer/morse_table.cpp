// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer/morse_table.h"

namespace cw {

namespace {
constexpr MorseEntry kTable[45] = {
    {'a', ".-"},     {'b', "-..."},   {'c', "-.-."},   {'d', "-.."},    {'e', "."},      {'f', "..-."},
    {'g', "--."},    {'h', "...."},   {'i', ".."},     {'j', ".---"},   {'k', "-.-"},    {'l', ".-.."},
    {'m', "--"},     {'n', "-."},     {'o', "---"},    {'p', ".--."},   {'q', "--.-"},   {'r', ".-."},
    {'s', "..."},    {'t', "-"},      {'u', "..-"},    {'v', "...-"},   {'w', ".--"},    {'x', "-..-"},
    {'y', "-.--"},   {'z', "--.."},   {'1', ".----"},  {'2', "..---"},  {'3', "...--"},  {'4', "....-"},
    {'5', "....."},  {'6', "-...."},  {'7', "--..."},  {'8', "---.."},  {'9', "----."},  {'0', "-----"},
    {'.', ".-.-.-"}, {'?', "..--.."}, {',', "--..--"}, {'-', "-...-"},  {'/', "-..-."},  {'=', "-...-"},
    {'+', ".-.-."},  {'*', "...-.-"}, {' ', " "},
};
}  // namespace

const MorseEntry (&morseTable())[45] { return kTable; }

std::optional<std::string_view> morsePattern(unsigned char c) {
  // Setting bit 5 folds capitals onto small letters, and some control codes onto
  // figures and signs. The blank alone is compared unfolded, so NUL matches nothing.
  const auto folded = static_cast<char>(c | 0x20);
  for (int i = 0; i < 44; ++i) {
    if (kTable[i].key == folded) return kTable[i].pattern;
  }
  if (c == ' ') return kTable[44].pattern;
  return std::nullopt;
}

}  // namespace cw
