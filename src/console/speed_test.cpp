// SPDX-License-Identifier: GPL-3.0-or-later
// The PC Timing speed test (menu E): five PARIS between two time stamps, then the ID.
#include <string>

#include "console/activities.h"
#include "console/operator_screen.h"
#include "keyer/keyer.h"
#include "station/on_air.h"
#include "station/station_id.h"

namespace cw {

namespace {
constexpr const char* kTestText = "PARIS PARIS PARIS PARIS PARIS";

void printAt(Station& st, int row, const char* text, bool lineEnd = true) {
  moveCursor(st.platform, row, 15);
  printText(st.platform, text, lineEnd);
}
}  // namespace

void speedTest(Station& st) {
  Platform& p = st.platform;
  IdLoad outcome;
  {
    // On the air until the ID is keyed; the closing wait for a key is not.
    OnAir air(st, PttScope::Activity);
    SendingScope sending(st, AirKind::SpeedTest);
    clearScreen(p);
    drawScreenHeading(st);
    printAt(st, 6, "            PC Timing CW Speed Test");
    printAt(st, 7, "");
    playSound(p, silenceHz, 20);
    st.settings.speedCurrent = st.settings.speedSlow;
    printAt(st, 8, "          Begining time - ", false);
    printText(p, timeText(p), true);
    printText(p, "", true);
    {
      OnAir text(st, PttScope::Transmissions);
      keyText(st, kTestText, st.settings.speedCurrent);
    }
    printText(p, "", true);
    printAt(st, 11, "          Ending time   - ", false);
    printText(p, timeText(p), true);
    printAt(st, 12, "      Should be about one minute at 5 WPM.");
    printAt(st, 14, "       Sending current IDERDAT.DAT file.");
    printText(p, "", true);
    outcome = sendStationId(st);
  }
  if (outcome != IdLoad::Held) {
    followHandOver(st, outcome);
    return;
  }
  waitForAnyKeyWhenDone(st);
}

}  // namespace cw
