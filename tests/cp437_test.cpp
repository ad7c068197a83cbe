// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace cw {
namespace {

TEST(Cp437, GlyphsOfEachRegion) {
  static constexpr struct { std::uint8_t byte; char32_t glyph; } cases[] = {
      {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x1A, U'→'}, {0x1B, U'←'},
      {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x9F, U'ƒ'}, {0xA8, U'¿'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'},
      {0xC5, U'┼'}, {0xCD, U'═'}, {0xD9, U'┘'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xE0, U'α'},
      {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF8, U'°'}, {0xFD, U'²'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp437, AsciiIsItself) {
  // Stops before 0x7F, whose glyph is the house and not the ASCII delete.
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
    EXPECT_EQ(cp437AsciiStandIn(static_cast<std::uint8_t>(b)), static_cast<char>(b));
  }
}

TEST(Cp437, NoControlCodeReachesTheTerminal) {
  for (int b = 0; b < 256; ++b) {
    const char32_t g = cp437ToUnicode(static_cast<std::uint8_t>(b));
    if (b != 0) {
      // The upper range ends below 0xA0 because byte 0xFF gives the no-break space U+00A0.
      EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b;
    }
    const char s = cp437AsciiStandIn(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(s >= 0x20 && s < 0x7F) << "byte " << b;
  }
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
  std::set<char32_t> glyphs;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    glyphs.insert(cp437ToUnicode(byte));
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), byte) << "byte " << b;
  }
  // Two bytes sharing a glyph would make the set smaller; space and no-break space count as
  // different.
  EXPECT_EQ(glyphs.size(), 256u);
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  // The last three are code points: 0x7F and 0x9B are controls here, although bytes of those
  // values have glyphs, and 0x110000 is one past Unicode's end.
  for (char32_t c : {U'€', U'ł', U'β', U'😀', char32_t{0x7F}, char32_t{0x9B}, char32_t{0x110000}}) {
    EXPECT_FALSE(unicodeToCp437(c).has_value()) << "U+" << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Cp437, StandInsKeepTheShapeOfBoxesAndLetters) {
  static constexpr struct { std::uint8_t byte; char standIn; } cases[] = {
      {0xB3, '|'}, {0xC4, '-'}, {0xCD, '='}, {0xD9, '+'}, {0xC9, '+'}, {0xDB, '#'},
      {0x82, 'e'}, {0x8E, 'A'}, {0xA4, 'n'}, {0x1A, '>'}, {0x00, ' '}, {0xFF, ' '},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437AsciiStandIn(c.byte), c.standIn) << "byte " << int(c.byte);
}

TEST(Cp437, LinesAsUtf8AsTheScreenDrawsThem) {
  // The NUL case passes its length, 3, because a string built from the bare literal would end
  // after the A.
  const struct { std::string cp437; std::string utf8; } cases[] = {
      {"DE TEST  -  12:00:00", "DE TEST  -  12:00:00"},  // ASCII unchanged
      {std::string("A\0B", 3), "A B"},                     // NUL is drawn blank
      {"\x0A", "\xE2\x97\x99"},                          // a line feed in a QSO text: its picture
      {"\xC4\xC4\xD9", "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98"},  // box drawing
      {"\x81", "\xC3\xBC"},                               // u umlaut, two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(utf8OfCp437(c.cp437), c.utf8);
}

}  // namespace
}  // namespace cw
