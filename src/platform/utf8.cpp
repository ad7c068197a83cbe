// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/utf8.h"

namespace cw {

// Returns the length in bytes (1 to 4) of the sequence that starts `s`, or 0 when it is malformed
// or cut short. `s` must not be empty; `code` may be null and is written only on success.
std::size_t utf8Sequence(std::string_view s, char32_t* code) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n;
  char32_t c;
  if (b0 < 0x80) {
    if (code) *code = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, below 0x80.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  if (code) *code = c;
  return n;
}

}  // namespace cw
