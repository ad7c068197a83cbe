// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace cw {

namespace {

// Translates between code page 437 bytes and Unicode, one character at a time and for whole
// strings. Two tables give the glyphs of bytes 0-31 and 128-255, while 32-126 are ASCII and 127 is
// handled in code. The way back searches a sorted copy of the same tables, so both directions
// agree. The string functions add UTF-8 decoding and encoding around these lookups; decoding gives
// up on the whole text at the first character that fails.
constexpr char16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Stand-ins for 0-31 and 128-255: box drawing becomes + - | =, shades and
// blocks #, accented letters their base letter.
constexpr char kLowAscii[] = " oo****.#o#mfdd*><|!PS_|^v><L-^v";
// The literal is split between two question marks: joined, they would form the trigraph for | with
// the ! after them where trigraphs are honoured, and shorten the table by two.
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLY?f"
    "aiounNao?--?" "?!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";
static_assert(sizeof kLowAscii == 33 && sizeof kHighAscii == 129);

struct Reverse {
  // 32 low glyphs, one for 127 and 128 high ones; printable ASCII is left out because
  // unicodeToCp437 answers it before searching.
  std::array<std::pair<char32_t, std::uint8_t>, 161> entries{};
  Reverse() {
    std::size_t n = 0;
    for (int b = 0; b < 32; ++b) entries[n++] = {kLow[b], static_cast<std::uint8_t>(b)};
    entries[n++] = {0x2302, 0x7F};
    for (int b = 0; b < 128; ++b) entries[n++] = {kHigh[b], static_cast<std::uint8_t>(0x80 + b)};
    std::sort(entries.begin(), entries.end());
  }
};

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  // Must come before the ASCII test below, which would return the control code itself.
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t c) {
  // Control codes other than U+0000 are in no table, so a newline yields nothing, and cp437OfUtf8
  // refuses a text that holds one.
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  static const Reverse reverse;
  const auto& e = reverse.entries;
  // Byte 0 makes this the least pair for c, so the search lands on its entry whatever byte that
  // holds: U+00E9 finds 0x82.
  const auto it = std::lower_bound(e.begin(), e.end(), std::pair<char32_t, std::uint8_t>{c, 0});
  if (it == e.end() || it->first != c) return std::nullopt;
  return it->second;
}

char cp437AsciiStandIn(std::uint8_t byte) {
  if (byte < 0x20) return kLowAscii[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  return kHighAscii[byte - 0x80];
}

std::optional<std::string> cp437OfUtf8(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // Refuses a stray continuation byte as lead, and a sequence cut off by the end of the text,
    // before its bytes are read.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes. C3 A9
    // gives 3, then 3 * 64 + 0x29 = U+00E9.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((cont & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // C0 80, for example, decodes to 0, below the 0x80 that two bytes must reach.
    if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    const auto byte = unicodeToCp437(c);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string utf8OfCp437(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char byte : line) {
    char32_t c = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // Byte 0 therefore does not survive a round trip: it comes back through cp437OfUtf8 as 0x20.
    if (c == 0) c = U' ';
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three bytes are enough, since the tables hold 16-bit values: byte 0xDB is U+2588 and
      // becomes E2 96 88.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace cw
