// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Key texts as pollKey gives them: "" for none, one character, or character 0
// followed by the PC scan code of an extended key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

inline constexpr char kEscape = 27;
inline constexpr char kEnter = 13;
inline constexpr char kBackspace = 8;

inline std::string extendedKey(std::uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

namespace scan {
inline constexpr std::uint8_t F1 = 0x3B, F2 = 0x3C, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr std::uint8_t ShiftF1 = 0x54, CtrlF1 = 0x5E, AltF1 = 0x68;  // F1..F10 follow in order
inline constexpr std::uint8_t ShiftF11 = 0x87, CtrlF11 = 0x89, AltF11 = 0x8B;  // F12 follows
inline constexpr std::uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                              End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
}  // namespace scan

enum class HotKey { F1, F2, F10 };

// F1, F2 or F10 with or without Shift, Ctrl or Alt.
std::optional<HotKey> hotKeyOf(std::string_view key);

}  // namespace cw
