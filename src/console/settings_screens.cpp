// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/settings_screens.h"

#include <initializer_list>
#include <string>

#include "console/activities.h"
#include "console/operator_screen.h"
#include "keyer/keyer.h"
#include "platform/line_input.h"

namespace cw {

// Formatted anew at each call; the prefix names the field, since the refusal stands alone on its
// line.
std::string toneRefusal() { return std::string("Tone ") + kToneRule; }

std::string pcTimingRefusal(std::int16_t lowest) { return "PC Timing " + pcTimingRule(lowest); }

namespace {

constexpr int kColumn = 15;

// The line end is printed too, so an empty text still moves the cursor on to the next row.
void row(Station& st, int r, const char* text) {
  moveCursor(st.platform, r, kColumn);
  printText(st.platform, text, true);
}

// Clears the screen, so it has to run before anything else is drawn. It fills rows 6 to 8 under
// the station's heading, and both screens go on from row 9.
void drawHeading(Station& st, const char* title, const char* subtitle) {
  clearScreen(st.platform);
  drawScreenHeading(st);
  row(st, 6, title);
  row(st, 7, subtitle);
  row(st, 8, "");
}

// Reads numbers until one is accepted. A refused one gets its reason on the
// line below the answer and the prompt again there, as a line that is no
// number gets "Redo from start".
template <typename Accept>
std::int16_t readAccepted(Station& st, const char* prompt, Accept accept, const std::string& refusal) {
  // The only return is an accepted value, so callers can store the result without checking it
  // again.
  for (;;) {
    const std::int16_t value = readNumber(st.platform, prompt);
    if (accept(value)) return value;
    // The line end matters: no cursor is placed here, so the repeated prompt starts wherever this
    // line leaves it.
    printText(st.platform, refusal, true);
  }
}

}  // namespace

void toneScreen(Station& st) {
  drawHeading(st, "              CW Tone Frequency", "                  Selection");
  moveCursor(st.platform, 9, kColumn);
  printText(st.platform, "  Current CW Tone Frequency is [default]", false);
  printNumber(st.platform, st.settings.toneHz, false);
  printText(st.platform, "Hz.", true);
  row(st, 10, "");

  moveCursor(st.platform, 11, kColumn);
  const std::int16_t hz = readAccepted(st, "      Enter CW Tone Frequency desired", soundableToneHz,
                                       toneRefusal());
  // The old tone stays in force until an answer has passed soundableToneHz.
  setToneHz(st.settings, hz);
  stepDone(st.platform);

  row(st, 12, "");
  moveCursor(st.platform, 13, kColumn);
  printText(st.platform, "         New CW Tone Frequency is", false);
  // Printed from the settings rather than from hz, so the screen confirms what was stored.
  printNumber(st.platform, st.settings.toneHz, false);
  printText(st.platform, "Hz.", true);
  waitForAnyKeyWhenDone(st);
}

void timingScreen(Station& st) {
  drawHeading(st, "          Computer Timing selection", "             for proper CW speed");
  moveCursor(st.platform, 9, kColumn);
  printText(st.platform, "    Current PC Timing is [default]", false);
  printNumber(st.platform, st.settings.pcTiming, true);
  row(st, 10, "");
  row(st, 11, "  The larger the number the slower the CW speed");
  row(st, 12, "   The current default is for a 486/33 MHz PC");
  row(st, 13, "");

  // The bound depends on the settings, so it is taken here and not fixed. The test and the refusal
  // text share this one value: were it 200, 199 would be refused with a message naming 200, and
  // 200 itself accepted.
  const std::int16_t lowest = lowestSoundablePcTiming(st.settings);
  moveCursor(st.platform, 14, kColumn);
  const std::int16_t timing =
      readAccepted(st, "        Enter PC Timing desired", [lowest](std::int16_t v) { return v >= lowest; },
                   pcTimingRefusal(lowest));
  // Stored only after the bound has been met; the line printed below reads it back from the
  // settings.
  setPcTiming(st.settings, timing);
  stepDone(st.platform);

  row(st, 15, "");
  moveCursor(st.platform, 17, kColumn);
  printText(st.platform, "            New PC Timing is", false);
  printNumber(st.platform, st.settings.pcTiming, true);
  waitForAnyKeyWhenDone(st);
}

}  // namespace cw
