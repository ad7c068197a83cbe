// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/screen.h"

#include <algorithm>
#include <cstring>

namespace cw {

// Edits a grid of 80-column rows through a 1-based cursor, so cell (r, c) lies at (r - 1) * 80 + c
// - 1. Every operation that changes the cells or the cursor also sets dirty.
std::string Screen::rowText(int r) const {
  const auto* p = cells.data() + (r - 1) * kColumns;
  return std::string(reinterpret_cast<const char*>(p), kColumns);
}

void clearScreen(Screen& s) {
  s.cells.fill(' ');
  s.row = 1;
  s.column = 1;
  s.dirty = true;
}

void moveCursor(Screen& s, int row, int column) {
  s.row = std::clamp(row, 1, Screen::kScrollRows);
  s.column = std::clamp(column, 1, Screen::kColumns);
  s.dirty = true;
}

void newLine(Screen& s) {
  s.column = 1;
  if (s.row < Screen::kScrollRows) {
    ++s.row;
  } else {
    auto* base = s.cells.data();
    // Source and destination overlap, hence memmove; 23 rows move up and row 25 stays untouched.
    std::memmove(base, base + Screen::kColumns, (Screen::kScrollRows - 1) * Screen::kColumns);
    std::fill_n(base + (Screen::kScrollRows - 1) * Screen::kColumns, Screen::kColumns, ' ');
  }
  s.dirty = true;
}

void printText(Screen& s, std::string_view text, bool lineEnd) {
  const int room = Screen::kColumns - s.column + 1;
  // At column 75 the room is 6, so a text of 7 starts on a fresh row; from column 1 a long text
  // just wraps.
  if (s.column > 1 && static_cast<int>(text.size()) > room) newLine(s);
  for (char ch : text) {
    // The wrap is taken when the next character comes, so a text that ends in
    // the last column followed by a line end moves down one row, not two.
    if (s.column > Screen::kColumns) newLine(s);
    s.cells[(s.row - 1) * Screen::kColumns + (s.column - 1)] = static_cast<std::uint8_t>(ch);
    ++s.column;
  }
  if (lineEnd) newLine(s);
  s.dirty = true;
}

std::string numberText(std::int16_t value) {
  std::string out = value < 0 ? "-" : " ";
  // Held as an int because 32768, the magnitude of -32768, does not fit in 16 bits.
  const int magnitude = value < 0 ? -static_cast<int>(value) : value;
  out += std::to_string(magnitude);
  out += ' ';
  return out;
}

void eraseBack(Screen& s) {
  // Column 81, left by a character in column 80, steps back to 80 and blanks that character.
  if (s.column > 1) {
    --s.column;
  } else if (s.row > 1) {
    --s.row;
    s.column = Screen::kColumns;
  } else {
    return;
  }
  s.cells[(s.row - 1) * Screen::kColumns + (s.column - 1)] = ' ';
  s.dirty = true;
}

}  // namespace cw
