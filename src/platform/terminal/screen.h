// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 80x25 text screen in code page 437, the one truth of what is displayed.
// Rows 1 to 24 scroll; row 25 is never used.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace cw {

struct Screen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kScrollRows = 24;

  std::array<std::uint8_t, kColumns * kRows> cells{};
  int row = 1;     // 1-based
  int column = 1;  // 1-based; kColumns + 1 after a character in the last column
  bool dirty = true;
  bool cursorShown = false;  // while a line is typed

  Screen() { cells.fill(' '); }
  std::uint8_t at(int r, int c) const { return cells[(r - 1) * kColumns + (c - 1)]; }
  // The row's 80 bytes, trailing blanks included.
  std::string rowText(int r) const;
};

void clearScreen(Screen& s);
void moveCursor(Screen& s, int row, int column);
// Writes at the cursor with the fit, wrap and scroll rules.
void printText(Screen& s, std::string_view text, bool lineEnd);
// " 1000 " or "-5 ": sign or blank, digits, one blank.
std::string numberText(std::int16_t value);
// Moves to column 1 of the next row, scrolling rows 1 to 24 from row 24.
void newLine(Screen& s);
// Removes the character before the cursor (line-input correction).
void eraseBack(Screen& s);

}  // namespace cw
