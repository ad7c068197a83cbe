// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_session.h"

namespace cw::test {
namespace {

constexpr const char* kIdFile = "IDERDAT.DAT";
// The start-up sounds are long over, so nothing sounds when the test starts.
// 6400 periods after noon are 12:00:10.98 on the simulated clock.
constexpr Periods kMenuUp = ticks(200);

std::string at(int column, const std::string& text) {
  std::string s = std::string(static_cast<std::size_t>(column - 1), ' ') + text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The index of the first sound starting at or after `from`.
std::size_t firstSoundFrom(const SimSession& s, Periods from) {
  std::size_t i = 0;
  while (i < s.sound.sounds.size() && s.sound.sounds[i].start < from) ++i;
  return i;
}

TEST(SpeedTest, ScreenAsTheTestWaitsForAKey) {
  SimSession s;
  s.files.files[kIdFile] = "\"TEST\"\r\n";
  s.terminal.type(kMenuUp, "e");
  EXPECT_EQ(s.run(), -1);
  // Begining at the pause's start, 12:00:10.98; ending as the last tone ends,
  // 23,317 periods (40.0 s) later, 12:00:51.0; the ID's stamp follows its keying.
  const std::string expected[Screen::kRows] = {
      "",
      at(15, "             Brenvik Amateur Radio"),
      "",
      at(15, "          Morse Code Training Program"),
      at(15, "_______________________________________________"),
      at(15, "            PC Timing CW Speed Test"),
      "",
      at(15, "          Begining time - 12:00:11"),
      "",
      "PARIS PARIS PARIS PARIS PARIS",
      at(15, "          Ending time   - 12:00:51"),
      at(15, "      Should be about one minute at 5 WPM."),
      "",
      at(15, "       Sending current IDERDAT.DAT file."),
      "",
      "TEST  -  12:00:53",
      "", "", "", "", "",
      at(15, "            Press <\xC4\xC4\xD9 ENTER when done"),
      "", "", "",
  };
  for (int r = 1; r <= Screen::kRows; ++r) EXPECT_EQ(s.row(r), expected[r - 1]) << "row " << r;
}

TEST(SpeedTest, FromThePauseToTheLastToneAtPcTiming50) {
  SimSession s;
  s.files.files[kIdFile] = "\"E\"\r\n";
  s.terminal.type(kMenuUp, "E");
  EXPECT_EQ(s.run(), -1);
  const auto& sounds = s.sound.sounds;
  const std::size_t pause = firstSoundFrom(s, kMenuUp);
  ASSERT_GE(sounds.size(), pause + 1 + 177 + 1);
  EXPECT_EQ(sounds[pause].start, kMenuUp);
  EXPECT_EQ(sounds[pause].hz, silenceHz);
  EXPECT_EQ(sounds[pause].length, 660u);  // 20 ticks
  // The test text is 177 sounds at unit 6: dots of 3 ticks, dashes of 9.
  Periods lastToneEnd = 0;
  int dots = 0, dashes = 0;
  for (std::size_t i = pause + 1; i <= pause + 177; ++i) {
    if (isSilent(sounds[i].hz)) continue;
    EXPECT_EQ(sounds[i].hz, 1000);
    if (sounds[i].length == soundPeriods(3)) ++dots;
    if (sounds[i].length == soundPeriods(9)) ++dashes;
    lastToneEnd = sounds[i].start + sounds[i].length;
  }
  EXPECT_EQ(dots, 50);
  EXPECT_EQ(dashes, 20);
  EXPECT_EQ(lastToneEnd - sounds[pause].start, 23317u);
  // Then the ID: its 5-tick pause and the one dot of E.
  EXPECT_EQ(sounds[pause + 178].hz, silenceHz);
  EXPECT_EQ(sounds[pause + 178].length, soundPeriods(5));
  EXPECT_EQ(sounds[pause + 179].hz, 1000);
  EXPECT_EQ(sounds[pause + 179].length, soundPeriods(1));  // unit 2 at speed 22
}

TEST(SpeedTest, LeavesSpeedCurrentAt9) {
  SimSession s;
  s.files.files[kIdFile] = "\"E\"\r\n";
  s.terminal.type(kMenuUp, "e");
  s.terminal.type(kMenuUp + ticks(2000), "x");
  EXPECT_EQ(s.run(), -1);  // back at the menu
  EXPECT_EQ(s.row(5), at(15, "                 Program Menu"));
  EXPECT_EQ(s.st.settings.speedCurrent, 9);
}

TEST(SpeedTest, HotKeyWhileKeyingStopsTheTestWithSpeedCurrentAt9) {
  SimSession s;
  s.files.files[kIdFile] = "\"E\"\r\n";
  s.terminal.type(kMenuUp, "e");
  s.terminal.type(kMenuUp + ticks(100), fkey(2));
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.row(5), at(15, "                 Program Menu"));
  EXPECT_EQ(s.st.settings.speedCurrent, 9);
  // Only the few sounds queued before the hot key was taken follow it.
  const std::size_t after = s.sound.sounds.size() - firstSoundFrom(s, kMenuUp + ticks(100));
  EXPECT_LE(after, 3u);
  EXPECT_EQ(s.files.opens, 0);  // the ID was never reached
}

TEST(SpeedTest, AfterF1TheHeldIdIsKeyedWithoutReadingTheFileAgain) {
  SimSession s;
  s.files.files[kIdFile] = "\"AB\"\r\n";
  s.terminal.type(kMenuUp, "f");  // loads AB
  s.terminal.type(kMenuUp + 1, "x");
  s.terminal.type(kMenuUp + 2, fkey(1));
  s.terminal.type(kMenuUp + ticks(200), "e");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.files.opens, 1);
  EXPECT_EQ(s.st.run.idLoaded, 1);
  EXPECT_EQ(s.row(16).substr(0, 7), "AB  -  ");
}

TEST(SpeedTest, LoaderHandingOverToTheEditorEndsTheTest) {
  SimSession s;
  s.files.files[kIdFile] = "\r\n";  // empty first field: the editor opens
  s.terminal.type(kMenuUp, "e");
  const Periods typed = kMenuUp + ticks(1000);
  s.typeText(typed, "XY\r");
  // Were the test's own any-key wait reached, it would take the Escape.
  s.terminal.type(typed + ticks(200), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.files.files[kIdFile], "\"XY\"\r\n");
}

TEST(SpeedTest, AnyKeyReturnsToTheMenuAndIsConsumed) {
  // "a" would start the run mode if the wait left it to the menu.
  for (const std::string& k : {extendedKey(scan::Down), std::string("a"), key(kEnter)}) {
    SimSession s;
    s.files.files[kIdFile] = "\"E\"\r\n";
    s.terminal.type(kMenuUp, "e");
    s.terminal.type(kMenuUp + ticks(2000), k);
    s.terminal.type(kMenuUp + ticks(2000) + 1, key(kEscape));
    EXPECT_EQ(s.run(), 0);
  }
}

}  // namespace
}  // namespace cw::test
