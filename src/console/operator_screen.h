// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operator screens share: the three title rows drawn first and the
// closing wait for any key.
#include "station/station.h"

namespace cw {

inline constexpr const char* kHeadingRows[] = {
    "             Brenvik Amateur Radio",
    "          Morse Code Training Program",
    "_______________________________________________",
};

// Rows 2, 4 and 5 at column 15.
inline void drawScreenHeading(Station& st) {
  static constexpr int rows[] = {2, 4, 5};
  for (int i = 0; i < 3; ++i) {
    moveCursor(st.platform, rows[i], 15);
    printText(st.platform, kHeadingRows[i], true);
  }
}

// "Press <──┘ ENTER" in code page 437.
inline constexpr const char* kPressEnterWhenDone = "            Press <\xC4\xC4\xD9 ENTER when done";

// The hint at column 15 of `row`, then pollKey until a key comes; the key is
// consumed, whichever it is.
inline void waitForAnyKeyWhenDone(Station& st, int row = 22) {
  moveCursor(st.platform, row, 15);
  printText(st.platform, kPressEnterWhenDone, true);
  waitAnyKey(st.platform);
}

}  // namespace cw
