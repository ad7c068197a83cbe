// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal sends, as raw characters from outside: escape sequences of
// every form, cut off, broken, with huge parameters, and any character at all.
// The decoder must give only well-formed keys, never more keys than characters,
// and an Escape key only for an ESC that stands alone (last, or before another ESC).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keys.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The first byte chooses how the rest becomes characters: bit 0 clear, one
// character a byte (0 to 255); set, one a three bytes, little-endian (up to
// 0xFFFFFF, past the last code point too).
std::u32string charactersOf(const std::uint8_t* data, std::size_t size) {
  std::u32string in;
  if (size == 0) return in;
  if ((data[0] & 1) == 0) {
    for (std::size_t i = 1; i < size; ++i) in.push_back(data[i]);
  } else {
    for (std::size_t i = 1; i + 3 <= size; i += 3) {
      in.push_back(static_cast<char32_t>(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16)));
    }
  }
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u32string in = charactersOf(data, size);
  std::vector<std::string> keys;
  cw::decodeInput(in, keys);

  require(keys.size() <= in.size());
  std::size_t loneEscapes = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == 27 && (i + 1 == in.size() || in[i + 1] == 27)) ++loneEscapes;
  }
  std::size_t escapes = 0;
  for (const std::string& k : keys) {
    // One character, or character 0 and a scan code: what pollKey gives.
    require(k.size() == 1 || (k.size() == 2 && k[0] == '\0'));
    if (k == std::string(1, cw::kEscape)) ++escapes;
    (void)cw::hotKeyOf(k);
  }
  require(escapes <= loneEscapes);

  // Without ESC, each printable ASCII character is its own key, in order.
  bool plain = true;
  std::string ascii;
  for (char32_t c : in) {
    if (c == 27) plain = false;
    if (c >= 0x20 && c < 0x7F) ascii.push_back(static_cast<char>(c));
  }
  if (plain) {
    std::string got;
    for (const std::string& k : keys) {
      if (k.size() == 1 && k[0] >= 0x20 && k[0] < 0x7F) got += k;
    }
    require(got == ascii);
  }

  // Decoding the same characters again gives the same keys.
  std::vector<std::string> again;
  cw::decodeInput(in, again);
  require(again == keys);
  return 0;
}
