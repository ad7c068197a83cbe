// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/top_level.h"

#include "console/activities.h"

namespace cw {

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<MenuRow>& mainMenuRows() {
  static const std::vector<MenuRow> rows = {
      {2, "             Brenvik Amateur Radio"},
      {3, "          Morse Code Training Program"},
      {4, "___________________________________________________"},
      {5, "                 Program Menu                      "},
      {7, "            A  = Start Program                     "},
      {8, "            B  = Write Station ID'er.DAT file      "},
      {9, "            C  = Set CW Tone Frequency 300-1500 Hz "},
      {10, "            D  = Set PC Timing for proper CW speed "},
      {11, "            E  = Send PC Timing CW Speed test      "},
      {12, "            F  = Read current IDERDAT.DAT file     "},
      {14, "            F1 = RE-Starts this program            "},
      {15, "            F2 = Returns to this Menu              "},
      {16, "           F10 = Exits program                     "},
      {17, "___________________________________________________"},
      {23, "             Make your selection NOW !             "},
  };
  return rows;
}

// Rows without an entry, such as 6 and 13, stay blank because the screen is cleared first.
void drawMainMenu(Station& st) {
  clearScreen(st.platform);
  for (const auto& r : mainMenuRows()) {
    moveCursor(st.platform, r.row, 15);
    printText(st.platform, r.text, true);
  }
}

// Resets the run state, sounds the signature, then puts the settings back to their defaults.
// Values a caller wants to keep must therefore be set after this returns, as runUnattended does
// with the beacon's tone and PC Timing.
void startUpSequence(Station& st) {
  Platform& p = st.platform;
  clearScreen(p);
  resetForStartUp(st.run);
  stepDone(p);
  stepBoundary(p);
  static constexpr struct { std::int16_t hz; float ticks; } signature[] = {
      {880, 5}, {988, 5}, {784, 8}, {392, 8}, {587, 15}};
  {
    // The scope ends with this block, so the station counts as sending its start-up for the notes
    // and the pause, but not for the steps after them.
    SendingScope sending(st, AirKind::StartUp);
    for (const auto& note : signature) playSound(p, note.hz, note.ticks);
    // Ten rests of 5 ticks make 50 ticks of silence after the 41 ticks of the notes.
    for (int i = 0; i < 10; ++i) playSound(p, silenceHz, 5);
  }
  setDefaults(st.settings);
  stepDone(p);
  stepBoundary(p);
  armHotKeys(p);
}

namespace {

// Starts the activity of a menu choice; false when the key is no choice.
bool startChoice(Station& st, const std::string& key) {
  // An empty key or one of several characters is no menu choice, and key[0] is read only after
  // this test.
  if (key.size() != 1) return false;
  // Setting bit 0x20 folds capitals into small letters: 'A' (0x41) becomes 'a' (0x61). No other
  // character lands on a choice.
  switch (key[0] | 0x20) {
    case 'a': followHandOver(st, startRunMode(st)); return true;
    case 'b': followHandOver(st, editStationId(st)); return true;
    case 'c': toneScreen(st); return true;
    case 'd': timingScreen(st); return true;
    case 'e': speedTest(st); return true;
    case 'f': viewStationId(st); return true;
    default: return false;
  }
}

// Returns when Escape is read.
void mainMenu(Station& st) {
  drawMainMenu(st);
  for (;;) {
    const std::string key = pollKey(st.platform);
    if (key.size() == 1 && key[0] == kEscape) return;
    if (!key.empty()) {
      // The result is not needed: the menu is drawn again after a key that is no choice, too.
      startChoice(st, key);
      drawMainMenu(st);
      // Polls again before waiting, so keys typed meanwhile are taken one after the other.
      continue;
    }
    // Reached only when no key was there, which keeps the loop from spinning.
    waitForKey(st.platform);
  }
}

}  // namespace

// Sound ends before the notices are shown. The unattended run ends through here as well.
void exitProgram(Station& st) {
  endAllSound(st.platform);
  showNotices(st.platform);
}

// Each turn of the loop is one stay in the menu. Escape there ends the program with 0; a hot key
// or a fault arrives as an Abandon, which either starts another turn or ends the program with its
// own status.
int runProgram(Station& st) {
  bool startUp = true;
  for (;;) {
    try {
      if (startUp) startUpSequence(st);
      // Cleared only once the sequence has run through.
      startUp = false;
      mainMenu(st);
      exitProgram(st);
      return 0;
    } catch (const Abandon& a) {
      // Only a render's clock ends the station time, and a render has no menu.
      if (a.reason == Abandon::Reason::TimeUp) throw;
      switch (a.reason) {
        case Abandon::Reason::Restart:
          st.platform.keys.hot.f1Hold = true;
          // The next turn plays the whole start-up again, which also puts the settings back to
          // their defaults.
          startUp = true;
          break;
        case Abandon::Reason::Menu:
          // What was handed over sounds to its end under the menu.
          st.platform.keys.hot.f1Hold = false;
          startUp = false;
          break;
        case Abandon::Reason::Quit:
        case Abandon::Reason::Signal:
        case Abandon::Reason::OutputLost:
        case Abandon::Reason::DeviceGone:
        case Abandon::Reason::TimeUp:
          exitProgram(st);
          return a.status;
      }
    }
  }
}

}  // namespace cw
