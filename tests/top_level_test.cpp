// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "support/sim_session.h"

namespace cw::test {
namespace {

// Periods of the start-up sounds: signature 5, 5, 8, 8, 15 ticks, then ten
// pauses of 5 ticks, each lasting 33/32 of its duration.
constexpr Periods kSignatureLengths[] = {165, 165, 264, 264, 495};
constexpr Periods kPause = 165;
constexpr std::size_t kStartUpSounds = 15;
// From an idle generator the second call waits for the first sound's last
// period, the third may queue at once, and every later call waits for the last
// period of the sound two places before it.
constexpr Periods kStartUpReturns[kStartUpSounds] = {0,    164,  164,  329,  593,  857,  1352, 1517,
                                                     1682, 1847, 2012, 2177, 2342, 2507, 2672};
constexpr Periods kMenuAt = 2672;      // the last pause handed over, the menu drawn
constexpr Periods kStartUpEnd = 3003;  // 91 ticks of sound
constexpr Periods kLater = ticks(200);  // well after the start-up has sounded

// The main menu as the operator must see it, the file the terminal test reads
// too: its 24 rows, trailing blanks left out.
const std::vector<std::string>& menuFixtureRows() {
  static const std::vector<std::string> rows = [] {
    std::ifstream file(std::string(CWSTATION_SOURCE_DIR) + "/tests/fixtures/main_menu.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }();
  return rows;
}
// Row r of it, or blank for the status row below it (and for a missing fixture,
// which the byte-for-byte test reports).
std::string menuRow(int r) {
  const auto& rows = menuFixtureRows();
  return static_cast<std::size_t>(r) <= rows.size() ? rows[r - 1] : std::string();
}

TEST(StartUp, SignatureAndPausesThenMenu) {
  SimSession s;
  s.terminal.type(ticks(200), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.sound.sounds.size(), 15u);
  EXPECT_EQ(s.sound.sounds[0].hz, 880);
  EXPECT_EQ(s.sound.sounds[0].length, 165u);
  EXPECT_EQ(s.row(2), menuRow(2));
}

TEST(StartUp, SoundsBackToBackAndCallsReturnByTheQueueRule) {
  SimSession s;
  s.logHandovers();
  s.terminal.type(kLater, key(kEscape));
  ASSERT_EQ(s.run(), 0);
  ASSERT_EQ(s.handovers.entries.size(), kStartUpSounds);
  const std::int16_t hz[] = {880, 988, 784, 392, 587};
  Periods start = 0;
  for (std::size_t i = 0; i < kStartUpSounds; ++i) {
    SCOPED_TRACE(i);
    const Handover& h = s.handovers.entries[i];
    EXPECT_EQ(h.at, kStartUpReturns[i]);
    EXPECT_EQ(h.sound.start, start);
    EXPECT_EQ(h.sound.length, i < 5 ? kSignatureLengths[i] : kPause);
    EXPECT_EQ(h.sound.hz, i < 5 ? hz[i] : silenceHz);
    start += h.sound.length;
  }
  EXPECT_EQ(start, kStartUpEnd);
}

TEST(StartUp, ScreenStaysBlankUntilTheMenuIsDrawn) {
  SimSession s;
  s.logHandovers();
  const std::string blank = screenTextOf(Screen{});
  s.platform.display.screen.cells[0] = 'X';  // left over from before: the first step clears it
  s.terminal.signal(kMenuAt - 1, SIGTERM);
  EXPECT_EQ(s.run(), 128 + SIGTERM);
  for (const auto& h : s.handovers.entries) EXPECT_EQ(h.screen, blank) << "at " << h.at;
  EXPECT_EQ(s.screenText(), blank);
}

TEST(StartUp, EscapeTypedDuringItEndsTheProgramOnceTheMenuIsDrawn) {
  SimSession s;
  s.terminal.type(10, key(kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.sound.finishedAt, kMenuAt);
  EXPECT_EQ(s.row(5), menuRow(5));
  // The pauses not yet sounding are silenced.
  EXPECT_EQ(s.endOfSound(), kMenuAt);
}

// A key typed during the start-up is read when the menu is up, exactly as if it
// had been typed at that moment.
TEST(StartUp, KeysTypedDuringItWaitForTheMenu) {
  for (const std::string& k : {std::string("A"), std::string("e"), fkey(1), std::string("G")}) {
    SCOPED_TRACE(k);
    SimSession early, onTime;
    early.terminal.type(100, k);
    onTime.terminal.type(kMenuAt, k);
    for (SimSession* s : {&early, &onTime}) s->terminal.type(ticks(400), key(kEscape));
    const int a = early.run(ticks(800)), b = onTime.run(ticks(800));
    EXPECT_EQ(a, b);
    EXPECT_EQ(early.screenText(), onTime.screenText());
    ASSERT_EQ(early.sound.sounds.size(), onTime.sound.sounds.size());
    for (std::size_t i = 0; i < early.sound.sounds.size(); ++i) {
      EXPECT_EQ(early.sound.sounds[i].start, onTime.sound.sounds[i].start);
      EXPECT_EQ(early.sound.sounds[i].length, onTime.sound.sounds[i].length);
      EXPECT_EQ(early.sound.sounds[i].hz, onTime.sound.sounds[i].hz);
    }
  }
}

TEST(StartUp, F1DuringTheFirstStartUpIsAnOrdinaryKey) {
  SimSession s;
  s.terminal.type(100, fkey(1));
  s.terminal.type(kLater, key(kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.sound.sounds.size(), kStartUpSounds);  // no restart
  EXPECT_TRUE(s.platform.keys.hot.pending.empty());
  EXPECT_TRUE(s.platform.keys.keyStream.empty());  // read by the menu
  EXPECT_EQ(s.row(23), menuRow(23));
  EXPECT_EQ(s.sound.finishedAt, kLater);
}

TEST(MainMenu, RowsByteForByte) {
  ASSERT_EQ(menuFixtureRows().size(), 24u) << "tests/fixtures/main_menu.txt";
  SimSession s;
  s.terminal.type(kLater, key(kEscape));
  ASSERT_EQ(s.run(), 0);
  for (int r = 1; r <= Screen::kRows; ++r) {
    std::string want = menuRow(r);
    ASSERT_LE(want.size(), static_cast<std::size_t>(Screen::kColumns)) << "row " << r;
    want.resize(Screen::kColumns, ' ');
    EXPECT_EQ(s.platform.display.screen.rowText(r), want) << "row " << r;
  }
  EXPECT_EQ(s.platform.display.screen.row, 24);
  EXPECT_EQ(s.platform.display.screen.column, 1);
}

// The key loop, run for one key typed at the menu: the screen and sound it leads to.
struct Outcome {
  int status;
  std::string screen;
  std::vector<ScheduledSound> sounds;
  std::int16_t idLoaded;
};
// With an ID file in place, so that every activity has a screen of its own to show.
Outcome afterMenuKey(const std::string& k) {
  SimSession s;
  s.files.files["IDERDAT.DAT"] = "\"DE N0CALL\"\r\n";
  s.terminal.type(kLater, k);
  Outcome o;
  o.status = s.run(ticks(1500));
  o.screen = s.screenText();
  o.sounds = s.sound.sounds;
  o.idLoaded = s.st.run.idLoaded;
  return o;
}

TEST(MainMenu, LowerCaseLettersStartWhatUpperCaseOnesStart) {
  SimSession menuOnly;
  menuOnly.terminal.type(kLater, key(kEscape));
  ASSERT_EQ(menuOnly.run(), 0);
  for (char c = 'A'; c <= 'F'; ++c) {
    SCOPED_TRACE(c);
    const Outcome upper = afterMenuKey(key(c));
    const Outcome lower = afterMenuKey(key(static_cast<char>(c + 32)));
    // The viewer may find nothing to show and return at once, but its loader ran.
    EXPECT_TRUE(upper.screen != menuOnly.screenText() || upper.idLoaded != 0 ||
                upper.sounds.size() > kStartUpSounds)
        << "no activity started";
    EXPECT_EQ(upper.status, lower.status);
    EXPECT_EQ(upper.idLoaded, lower.idLoaded);
    EXPECT_EQ(upper.screen, lower.screen);
    ASSERT_EQ(upper.sounds.size(), lower.sounds.size());
    for (std::size_t i = 0; i < upper.sounds.size(); ++i) {
      EXPECT_EQ(upper.sounds[i].start, lower.sounds[i].start);
      EXPECT_EQ(upper.sounds[i].length, lower.sounds[i].length);
      EXPECT_EQ(upper.sounds[i].hz, lower.sounds[i].hz);
    }
  }
}

TEST(MainMenu, KeysThatAreNoChoiceLeaveTheMenuAsItWas) {
  SimSession menuOnly;
  menuOnly.terminal.type(kLater, key(kEscape));
  ASSERT_EQ(menuOnly.run(), 0);
  // F7 and Ctrl+F4 carry the codes of "A" and "a" as their second character.
  const std::string keys[] = {"G", "g", "1", " ", key(kEnter), extendedKey(scan::Up), fkey(11), fkey(12),
                              extendedKey(0x41), extendedKey(0x61), "@", "`", std::string(1, '\xC1')};
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::PrintToString(k));
    SimSession s;
    s.terminal.type(kLater, k);
    s.terminal.type(kLater + 10, key(kEscape));
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.screenText(), menuOnly.screenText());
    EXPECT_EQ(s.sound.sounds.size(), kStartUpSounds);
    EXPECT_EQ(s.sound.finishedAt, kLater + 10);
  }
}

// Ending the program: status 0, all sound cut at that moment, nothing after.
TEST(Exit, EscapeAndF10EndAtOnceInSilence) {
  const Periods at = 2800;  // the thirteenth sound is sounding, the last one waits
  for (const std::string& k : {key(kEscape), fkey(10), shiftF(10), extendedKey(scan::CtrlF1 + 9),
                              extendedKey(scan::AltF1 + 9)}) {
    SCOPED_TRACE(testing::PrintToString(k));
    SimSession s;
    s.terminal.type(at, k);
    s.terminal.type(kLater, key(kEscape));  // never read
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.sound.cuts, std::vector<Periods>{at});
    EXPECT_TRUE(s.sound.finished);
    EXPECT_EQ(s.sound.finishedAt, at);
    ASSERT_EQ(s.sound.sounds.size(), 14u);
    EXPECT_EQ(s.endOfSound(), at);
  }
}

TEST(Exit, SignalEndsWithItsStatusInSilence) {
  const std::pair<int, Periods> cases[] = {
      {SIGTERM, 1000},  // while the start-up waits for room in the queue
      {SIGTERM, kLater},  // at the menu
      {SIGINT, kLater},
      {SIGHUP, 1000},
  };
  for (const auto& [sig, at] : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << sig << " at " << at);
    SimSession s;
    s.terminal.signal(at, sig);
    EXPECT_EQ(s.run(), 128 + sig);
    EXPECT_TRUE(s.sound.finished);
    EXPECT_EQ(s.sound.finishedAt, at);
    EXPECT_LE(s.endOfSound(), at);
    EXPECT_EQ(s.sound.cuts, std::vector<Periods>{at});
  }
}

TEST(HotKeys, F1AtTheMenuRestartsWithDefaults) {
  SimSession s;
  s.logHandovers();
  s.st.run.idText = "N0CALL";
  s.st.run.idCount = 123;
  s.st.run.burstCount = 7;
  s.handovers.onHandover = [&](std::size_t i) {
    if (i == kStartUpSounds - 1) {  // after the first reset: the restart must clear these
      s.st.run.idLoaded = 1;
      s.st.run.qsoToggle = 1;
    }
    if (i == kStartUpSounds) {  // inside the restart, before its defaults step
      s.st.settings.toneHz = 800;
      s.st.settings.pcTiming = 70;
    }
  };
  s.terminal.type(kLater, fkey(1));
  s.terminal.type(ticks(400), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.handovers.entries.size(), 2 * kStartUpSounds);
  for (std::size_t i = 0; i < kStartUpSounds; ++i) {
    const Handover& first = s.handovers.entries[i];
    const Handover& again = s.handovers.entries[kStartUpSounds + i];
    EXPECT_EQ(again.at, first.at + kLater) << i;
    EXPECT_EQ(again.sound.start, first.sound.start + kLater) << i;
    EXPECT_EQ(again.sound.hz, first.sound.hz) << i;
    EXPECT_EQ(again.screen, screenTextOf(Screen{})) << i;
  }
  EXPECT_EQ(s.st.settings.toneHz, 1000);
  EXPECT_EQ(s.st.settings.pcTiming, 50);
  EXPECT_EQ(s.st.run.idLoaded, 0);
  EXPECT_EQ(s.st.run.qsoToggle, 0);
  EXPECT_EQ(s.st.run.idText, "N0CALL");
  EXPECT_EQ(s.st.run.idCount, 123);
  EXPECT_EQ(s.st.run.burstCount, 7);
  EXPECT_EQ(s.row(2), menuRow(2));
}

TEST(HotKeys, F1HeldDuringTheRestartItStartedRestartsOnceMore) {
  SimSession s;
  s.logHandovers();
  s.handovers.onHandover = [&](std::size_t i) {
    if (i == kStartUpSounds) s.st.settings.toneHz = 800;
    if (i == 2 * kStartUpSounds) {
      EXPECT_EQ(s.st.settings.toneHz, 1000) << "defaults step of the restart did not run";
    }
  };
  s.terminal.type(kLater, fkey(1));
  for (Periods d : {50, 60, 300, 2000}) s.terminal.type(kLater + d, d == 300 ? shiftF(1) : fkey(1));
  s.terminal.type(ticks(800), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.handovers.entries.size(), 3 * kStartUpSounds);
  // The second restart begins when the first reaches its arming step; its
  // first call waits for room behind the pauses still queued.
  const Handover& third = s.handovers.entries[2 * kStartUpSounds];
  EXPECT_EQ(third.at, kLater + kStartUpEnd - kPause - 1);
  EXPECT_EQ(third.sound.start, kLater + kStartUpEnd);
  EXPECT_EQ(third.sound.hz, 880);
  EXPECT_EQ(s.endOfSound(), kLater + 2 * kStartUpEnd);
  EXPECT_TRUE(s.platform.keys.hot.pending.empty());
  EXPECT_FALSE(s.platform.keys.hot.f1Hold);
}

TEST(HotKeys, F2DuringTheRestartShowsTheMenuWithoutDefaults) {
  SimSession s;
  s.logHandovers();
  s.handovers.onHandover = [&](std::size_t i) {
    if (i == kStartUpSounds - 1) {  // after the first reset: the restart must clear these
      s.st.run.idLoaded = 1;
      s.st.run.qsoToggle = 1;
    }
    if (i == kStartUpSounds) {
      s.st.settings.toneHz = 800;
      s.st.settings.pcTiming = 70;
    }
  };
  s.terminal.type(kLater, fkey(1));
  s.terminal.type(kLater + 50, fkey(2));
  s.terminal.type(ticks(400), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  // The second call of the restart waits for the first sound's last period; it
  // is the last step, and what was queued plays out under the menu: only the
  // program's end cuts.
  ASSERT_EQ(s.handovers.entries.size(), kStartUpSounds + 2);
  const ScheduledSound& last = s.handovers.entries.back().sound;
  EXPECT_EQ(s.handovers.entries.back().at, kLater + 164);
  EXPECT_EQ(s.endOfSound(), last.start + last.length);
  EXPECT_EQ(s.sound.cuts, std::vector<Periods>{ticks(400)});
  EXPECT_EQ(s.st.settings.toneHz, 800);
  EXPECT_EQ(s.st.settings.pcTiming, 70);
  EXPECT_EQ(s.st.run.idLoaded, 0);
  EXPECT_EQ(s.st.run.qsoToggle, 0);
  EXPECT_FALSE(s.platform.keys.hot.f1Hold);
  EXPECT_EQ(s.row(23), menuRow(23));
  EXPECT_EQ(s.sound.finishedAt, ticks(400));
}

// F2 ends the hold: the F1 that waited behind it is taken at the next boundary,
// when the menu has just been cleared, and the program starts once more.
TEST(HotKeys, HeldF1IsTakenOnceF2HasAbandonedTheRestart) {
  SimSession s;
  s.logHandovers();
  s.terminal.type(kLater, fkey(1));
  s.terminal.type(kLater + 50, fkey(1));
  s.terminal.type(kLater + 60, fkey(2));
  s.terminal.type(ticks(800), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.handovers.entries.size(), 2 * kStartUpSounds + 2);
  const Handover& third = s.handovers.entries[kStartUpSounds + 2];
  EXPECT_EQ(third.at, kLater + 164);
  // What F2 left queued plays out: the new start-up follows it.
  const ScheduledSound& queued = s.handovers.entries[kStartUpSounds + 1].sound;
  EXPECT_EQ(third.sound.start, queued.start + queued.length);
  EXPECT_EQ(third.sound.hz, 880);
  EXPECT_EQ(third.screen, screenTextOf(Screen{}));
  EXPECT_EQ(s.endOfSound(), queued.start + queued.length + kStartUpEnd);
  EXPECT_TRUE(s.platform.keys.hot.pending.empty());
}

// F10 silences when it is captured, inside the call that waits for room: that
// call hands nothing over and the program ends at its boundary.
TEST(HotKeys, F10DuringTheRestartSilencesWhenCaptured) {
  SimSession s;
  s.terminal.type(kLater, fkey(1));
  s.terminal.type(kLater + 50, fkey(10));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.sound.cuts, std::vector<Periods>{kLater + 50});
  EXPECT_EQ(s.sound.finishedAt, kLater + 50);
  EXPECT_EQ(s.endOfSound(), kLater + 50);
  EXPECT_EQ(s.sound.sounds.size(), kStartUpSounds + 1);
}

// Pressed together, hot keys are taken one per step boundary in the order
// pressed: F2 first gets as far as clearing the screen for the menu.
TEST(HotKeys, SeveralPendingAreTakenInTheOrderPressed) {
  struct Case {
    std::string first, second;
    bool menuLeft;
  };
  const Case cases[] = {{fkey(2), fkey(10), false}, {fkey(10), fkey(2), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.first));
    SimSession s;
    s.terminal.type(kLater, c.first);
    s.terminal.type(kLater, c.second);
    EXPECT_EQ(s.run(), 0);
    EXPECT_EQ(s.sound.finishedAt, kLater);
    EXPECT_EQ(s.row(2).empty(), !c.menuLeft);
    EXPECT_EQ(s.screenText() == screenTextOf(Screen{}), !c.menuLeft);
  }
}

TEST(HotKeys, PressedAgainBeforeTakenCountOnce) {
  SimSession s;
  // Read by one poll of the menu: one F1 pending, so one restart.
  for (int i = 0; i < 3; ++i) s.terminal.type(kLater, fkey(1));
  s.terminal.type(ticks(400), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.sound.sounds.size(), 2 * kStartUpSounds);
}

// Each session ends right after its last F2, so a missed F2 leaves an activity
// on the screen.
TEST(HotKeys, F2WorksAgainAndAgain) {
  const std::string letters = "AaFA";
  for (std::size_t n = 1; n <= letters.size(); ++n) {
    SCOPED_TRACE(letters.substr(0, n));
    SimSession s;
    Periods t = kLater;
    for (std::size_t i = 0; i < n; ++i) {
      s.terminal.type(t, key(letters[i]));
      s.terminal.type(t + 100, i == 0 ? shiftF(2) : fkey(2));
      t += ticks(100);
    }
    s.terminal.signal(t, SIGTERM);
    EXPECT_EQ(s.run(), 128 + SIGTERM);
    EXPECT_EQ(s.sound.finishedAt, t);
    EXPECT_EQ(s.row(5), menuRow(5));
    EXPECT_TRUE(s.platform.keys.hot.pending.empty());
  }
}

}  // namespace
}  // namespace cw::test
