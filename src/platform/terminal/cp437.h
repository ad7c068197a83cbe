// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code page 437, the character set of the station's screen, against Unicode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

// The glyph that the byte shows on a PC screen. Byte 0 gives U+0000 (drawn blank);
// the control codes 1 to 31 and 127 give their pictures (U+263A, ... U+2302).
char32_t cp437ToUnicode(std::uint8_t byte);
// The byte whose glyph is `c`; ASCII maps to itself.
std::optional<std::uint8_t> unicodeToCp437(char32_t c);
// A printable ASCII character that looks most like the byte's glyph, for
// terminals that cannot show the glyphs themselves.
char cp437AsciiStandIn(std::uint8_t byte);
// UTF-8 text as code page 437 bytes; nothing when it is not UTF-8 or holds a
// character with no code page 437 form.
std::optional<std::string> cp437OfUtf8(std::string_view text);
// A line of the code page 437 screen as UTF-8, each byte as the screen draws it
// (byte 0 as a blank): no control code is left in it.
std::string utf8OfCp437(std::string_view line);

}  // namespace cw
