/*
 * Clears the screen, shows the given title and a key hint, then returns on any key.
 */
#include "console/placeholder.h"

namespace cw {

void placeholderScreen(Station& st, const char* title) {
  clearScreen(st.io);
  moveCursor(st.io, 2, 15);
  printText(st.io, title, true);
  moveCursor(st.io, 22, 15);
  printText(st.io, "            Press <\xC4\xC4\xD9 ENTER when done", true);
  waitAnyKey(st.io);
}

}  // namespace cw
