// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "keyer/morse_table.h"

namespace cw {
namespace {

// Checks the Morse table from three sides: its 45 entries in order, the lookup of all 256 codes,
// and a list of single codes. The expected entries serve the first two: the second test turns them
// into a map from code to pattern, and a code missing from that map must give no pattern.
struct Entry {
  char key;
  const char* pattern;
  // Folding sets bit 5 (0x20): 'A', 0x41, becomes 'a', 0x61, and a carriage return, 0x0D, becomes
  // the hyphen, 0x2D. Code 0 would fold onto the blank in the same way but must match nothing,
  // hence the blank's -1.
  int alsoMatched;  // the code that folds onto the key, -1 when none
};

// In the order of search. Letters are also matched by their capitals.
constexpr Entry kExpected[45] = {
    {'a', ".-", 'A'},       {'b', "-...", 'B'},     {'c', "-.-.", 'C'},    {'d', "-..", 'D'},
    {'e', ".", 'E'},        {'f', "..-.", 'F'},     {'g', "--.", 'G'},     {'h', "....", 'H'},
    {'i', "..", 'I'},       {'j', ".---", 'J'},     {'k', "-.-", 'K'},     {'l', ".-..", 'L'},
    {'m', "--", 'M'},       {'n', "-.", 'N'},       {'o', "---", 'O'},     {'p', ".--.", 'P'},
    {'q', "--.-", 'Q'},     {'r', ".-.", 'R'},      {'s', "...", 'S'},     {'t', "-", 'T'},
    {'u', "..-", 'U'},      {'v', "...-", 'V'},     {'w', ".--", 'W'},     {'x', "-..-", 'X'},
    {'y', "-.--", 'Y'},     {'z', "--..", 'Z'},     {'1', ".----", 0x11},  {'2', "..---", 0x12},
    {'3', "...--", 0x13},   {'4', "....-", 0x14},   {'5', ".....", 0x15},  {'6', "-....", 0x16},
    {'7', "--...", 0x17},   {'8', "---..", 0x18},   {'9', "----.", 0x19},  {'0', "-----", 0x10},
    {'.', ".-.-.-", 0x0E},  {'?', "..--..", 0x1F},  {',', "--..--", 0x0C}, {'-', "-...-", 0x0D},
    {'/', "-..-.", 0x0F},   {'=', "-...-", 0x1D},   {'+', ".-.-.", 0x0B},  {'*', "...-.-", 0x0A},
    {' ', " ", -1},
};

TEST(MorseTable, EntriesInSearchOrder) {
  const auto& table = morseTable();
  for (int i = 0; i < 45; ++i) {
    EXPECT_EQ(table[i].key, kExpected[i].key) << "entry " << i + 1;
    EXPECT_EQ(table[i].pattern, kExpected[i].pattern) << "entry " << i + 1;
  }
}

TEST(MorseTable, EveryCodeGivesItsPatternOrNone) {
  std::map<int, std::string> expected;
  for (const auto& e : kExpected) {
    expected[static_cast<unsigned char>(e.key)] = e.pattern;
    // The 45 keys and the 44 folded codes all differ, so the map ends with 89 codes and the other
    // 167 must match nothing.
    if (e.alsoMatched >= 0) expected[e.alsoMatched] = e.pattern;
  }
  for (int c = 0; c < 256; ++c) {
    const auto got = morsePattern(static_cast<unsigned char>(c));
    const auto it = expected.find(c);
    if (it == expected.end()) {
      // The message is built only on failure, when there is a pattern to dereference.
      EXPECT_FALSE(got.has_value()) << "code " << c << " gave " << *got;
    } else {
      ASSERT_TRUE(got.has_value()) << "code " << c;
      EXPECT_EQ(*got, it->second) << "code " << c;
    }
  }
}

TEST(MorseTable, NamedCases) {
  struct Case {
    int code;
    std::optional<std::string> pattern;
  } cases[] = {
      {'a', ".-"},        {'A', ".-"},         {'Z', "--.."},       {'-', "-...-"},      {'=', "-...-"},
      {'\r', "-...-"},    {'\n', "...-.-"},    {'\f', "--..--"},    {'\v', ".-.-."},     {0x10, "-----"},
      {0x11, ".----"},    {' ', " "},          {0, std::nullopt},   {'\t', std::nullopt}, {'!', std::nullopt},
      {'#', std::nullopt}, {':', std::nullopt}, {'(', std::nullopt}, {'\'', std::nullopt},
      // Codes above 127 that fold onto a key by their low bits still match nothing.
      {0xC1, std::nullopt}, {0xA0, std::nullopt}, {0xAE, std::nullopt}, {0xFF, std::nullopt},
      // Bit 5 set already: "@" and "[" are neither letters nor folded ones.
      {'@', std::nullopt}, {'[', std::nullopt}, {'`', std::nullopt}, {'{', std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = morsePattern(static_cast<unsigned char>(c.code));
    EXPECT_EQ(got.has_value(), c.pattern.has_value()) << "code " << c.code;
    // The check above does not stop the test on a mismatch, so both sides are tested before they
    // are dereferenced.
    if (got && c.pattern) {
      EXPECT_EQ(*got, *c.pattern) << "code " << c.code;
    }
  }
}

}  // namespace
}  // namespace cw
