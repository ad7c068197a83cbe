// Stand-ins for the activities not built yet: a screen that returns on any key.
#include "console/activities.h"

namespace cw {

namespace {
void placeholder(Station& st, const char* title) {
  clearScreen(st.io);
  moveCursor(st.io, 2, 15);
  printText(st.io, title, true);
  moveCursor(st.io, 22, 15);
  printText(st.io, "            Press <\xC4\xC4\xD9 ENTER when done", true);
  waitAnyKey(st.io);
}
}  // namespace

void startRunMode(Station& st) { placeholder(st, "Run mode"); }
void editStationId(Station& st) { placeholder(st, "Station ID editor"); }
void toneScreen(Station& st) { placeholder(st, "CW tone frequency"); }
void timingScreen(Station& st) { placeholder(st, "PC timing"); }
void speedTest(Station& st) { placeholder(st, "Speed test"); }
void viewStationId(Station& st) { placeholder(st, "Station ID viewer"); }

}  // namespace cw
