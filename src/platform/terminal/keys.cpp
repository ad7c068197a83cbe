// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/keys.h"

namespace cw {

// Recognises a hot key in four modifier ranges, each running in order from its F1: 0x54 + 9 = 0x5D
// is Shift+F10, so F10.
std::optional<HotKey> hotKeyOf(std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return std::nullopt;
  const auto code = static_cast<std::uint8_t>(key[1]);
  for (std::uint8_t base : {scan::F1, scan::ShiftF1, scan::CtrlF1, scan::AltF1}) {
    if (code == base) return HotKey::F1;
    if (code == base + 1) return HotKey::F2;
    if (code == base + 9) return HotKey::F10;
  }
  return std::nullopt;
}

}  // namespace cw
