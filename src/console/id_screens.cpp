// SPDX-License-Identifier: GPL-3.0-or-later
// The station ID viewer (menu F) and editor (menu B).
#include <algorithm>
#include <string>

#include "console/activities.h"
#include "console/operator_screen.h"
#include "platform/line_input.h"
#include "station/on_air.h"
#include "station/station_id.h"

namespace cw {

namespace {

void printAt(Station& st, int row, int column, const char* text) {
  moveCursor(st.platform, row, column);
  printText(st.platform, text, true);
}

void drawEditor(Station& st) {
  clearScreen(st.platform);
  drawScreenHeading(st);
  printAt(st, 6, 15, "              IDERDAT.DAT file editor");
  printAt(st, 7, 15, "");
  printAt(st, 8, 15, "            This is your Station ID file.");
  printAt(st, 9, 1, "");
  printAt(st, 11, 15, "   Press <\xC4\xC4\xD9 ENTER twice when done with text input.");
  printAt(st, 12, 10, " Usable charaters are ABC... or abcdefghijklmnopqrstuvwxyz");
  printAt(st, 13, 10, " 1 2 3 4 5 6 7 8 9 0 , - ? . /   BT is =  AR is +  SK is *");
  printAt(st, 15, 15, " Enter text below to be stored in the file:");
  printAt(st, 16, 1, "");
  printAt(st, 17, 1, "");
}

constexpr const char* kQuoteRefused = "A double quote (\") cannot be stored in the ID. Please type it again.";

// The text to store: the typed one, or the held one for an empty answer.
std::string askIdText(Station& st) {
  drawEditor(st);
  for (;;) {
    std::string text = readText(st.platform, "Input text: ");
    // A hot key pressed while the line was typed leaves here, before the text
    // is taken as the ID or written.
    stepBoundary(st.platform);
    st.run.idLoaded = 1;
    if (text.empty()) text = st.run.idText;
    if (text.empty()) {
      drawEditor(st);
    } else if (!storableIdText(text)) {
      printText(st.platform, kQuoteRefused, true);
    } else {
      return text;
    }
  }
}

}  // namespace

void followHandOver(Station& st, IdLoad outcome) {
  // The editor keys its new ID with idLoaded at 1 and the run mode's IDs are
  // loaded, so this ends after one or two turns.
  while (outcome != IdLoad::Held) outcome = outcome == IdLoad::Editor ? editStationId(st) : runModeAfterLoad(st);
}

void viewStationId(Station& st) {
  if (const IdLoad outcome = loadStationId(st); outcome != IdLoad::Held) {
    followHandOver(st, outcome);
    return;
  }
  clearScreen(st.platform);
  drawScreenHeading(st);
  printAt(st, 6, 15, "             IDERDAT.DAT file reads ");
  printAt(st, 7, 15, "");
  moveCursor(st.platform, 12, 10);
  printText(st.platform, "===> ", false);
  printText(st.platform, st.run.idText, true);
  waitForAnyKeyWhenDone(st);
}

IdLoad editStationId(Station& st) {
  const std::int16_t loadedBefore = st.run.idLoaded;
  const std::string text = askIdText(st);
  // The old file stays whole until the new one is complete, so neither a hot
  // key nor a power cut while the operator types can cost the station its ID.
  const std::string failure = st.platform.ports.files.replace(kStationIdFile, idFileBytes(text));
  if (!failure.empty()) {
    // Nothing changed, so the held ID and the loader's next chance stay as before.
    st.run.idLoaded = loadedBefore;
    printText(st.platform, std::string(kStationIdFile) + " not written (" + failure + "); old file and ID kept.", true);
    waitForAnyKeyWhenDone(st, std::max(st.platform.display.screen.row, 22));
    return IdLoad::Held;
  }
  // Taken before the screen is touched: the file and the held ID change together
  // even when a hot key arrives at the next step.
  st.run.idText = text;
  st.run.idLoaded = 1;
  clearScreen(st.platform);
  OnAir air(st, PttScope::Activity);
  return sendStationId(st);
}

}  // namespace cw
