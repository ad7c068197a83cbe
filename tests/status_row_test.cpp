// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's status row: what it says at the menu and in the run mode, and
// that the station's own screen and sound do not change with it.
#include "console/status_row.h"

#include <gtest/gtest.h>

#include "station/facts_keeper.h"
#include "station/qso.h"
#include "station/station_id.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

struct StatusSession {
  SimSession s;
  FactsKeeper keeper{s.st};
  explicit StatusSession(bool withStatus, bool withId = true) {
    if (withId) s.files.files[kStationIdFile] = "\"DE TEST\"\r\n";
    for (const char* g : {"B", "C"}) {
      for (int n = 1; n <= 5; ++n) s.files.files[std::string("1") + g + "-" + std::to_string(n)] = "QSO K\r\n";
    }
    if (!withStatus) return;
    keeper.lookAtIdFile = true;
    s.platform.loop.add({.name = "facts",
                         .run = [this](const EventLoop::Why&) { keeper.gather({{PttFact::None, false, true, "test"}, "", false}); },
                         .everyStep = true});
    s.platform.loop.beforeSleep("status row", [this] { s.terminal.status(statusRowText(keeper.facts())); });
  }
};

bool shown(const std::vector<std::string>& statuses, const std::string& line) {
  return std::find(statuses.begin(), statuses.end(), line) != statuses.end();
}

TEST(StatusRow, SaysWhatTheRunModeWillKeyNextAndTheMenuTheMachine) {
  StatusSession t(true);
  t.s.terminal.type(ticks(200), "a");
  t.s.terminal.type(ticks(3000), std::string(1, kEscape));
  t.s.terminal.type(ticks(3200), std::string(1, kEscape));
  EXPECT_EQ(t.s.run(), 0);
  const auto& st = t.s.terminal.statuses;
  ASSERT_FALSE(st.empty());
  // The start-up's signature sounds before the menu.
  EXPECT_EQ(st.front(), "start-up signature on the air | sound: test");
  EXPECT_TRUE(shown(st, "Menu | sound: test"));
  EXPECT_TRUE(shown(st, "ID in 300  13 WPM QSO in 590  1000 Hz  PC Timing 50 | sound: test"));
  EXPECT_TRUE(shown(st, "ID in 299  13 WPM QSO in 589  1000 Hz  PC Timing 50 | sound: test"));
  EXPECT_EQ(st.back(), "Menu | sound: test");
  for (const auto& line : st) EXPECT_LE(line.size(), 79u) << line;
}

TEST(StatusRow, AnIdCountPastTheIntervalWaitsForTheQso) {
  StatusSession t(true);
  t.s.st.run.idCount = 450;  // left and entered again past the ID: no ID until a QSO
  t.s.terminal.type(ticks(200), "a");
  t.s.terminal.type(ticks(1000), std::string(1, kEscape));
  t.s.terminal.type(ticks(1200), std::string(1, kEscape));
  EXPECT_EQ(t.s.run(), 0);
  EXPECT_TRUE(shown(t.s.terminal.statuses,
                    "ID after the QSO  13 WPM QSO in 589  1000 Hz  PC Timing 50 | sound: test"))
      << ::testing::PrintToString(t.s.terminal.statuses);
}

TEST(StatusRow, LeavesTheStationsScreenAndSoundAsTheyAre) {
  StatusSession with(true), without(false);
  for (StatusSession* t : {&with, &without}) {
    t->s.terminal.type(ticks(200), "a");
    t->s.terminal.type(ticks(30000), std::string(1, kEscape));
    t->s.terminal.type(ticks(30500), "f");
  }
  EXPECT_EQ(with.s.run(ticks(31000)), -1);
  EXPECT_EQ(without.s.run(ticks(31000)), -1);
  EXPECT_FALSE(with.s.terminal.statuses.empty());
  EXPECT_TRUE(without.s.terminal.statuses.empty());
  EXPECT_EQ(with.s.screenText(), without.s.screenText());
  ASSERT_EQ(with.s.sound.sounds.size(), without.s.sound.sounds.size());
  for (std::size_t i = 0; i < with.s.sound.sounds.size(); ++i) {
    EXPECT_EQ(with.s.sound.sounds[i].start, without.s.sound.sounds[i].start) << i;
    EXPECT_EQ(with.s.sound.sounds[i].hz, without.s.sound.sounds[i].hz) << i;
  }
}

// A first run without IDERDAT.DAT: the menu and the run mode say that the
// station has no ID (and menu B writes one) instead of keying empty IDs in
// silence; once the editor has written one, the row says no more of it.
TEST(StatusRow, SaysWhenTheStationHasNoId) {
  StatusSession t(true, false);
  t.s.terminal.type(ticks(200), "a");
  t.s.terminal.type(ticks(3000), fkey(2));
  t.s.typeText(ticks(3400), "bDE NEW\r");
  t.s.terminal.type(ticks(4000), fkey(10));
  EXPECT_EQ(t.s.run(), 0);
  const auto& st = t.s.terminal.statuses;
  EXPECT_TRUE(shown(st, "Menu | No station ID: menu B writes one | sound: test")) << ::testing::PrintToString(st);
  EXPECT_TRUE(shown(st, "No station ID: menu B writes one  13 WPM QSO in 589 | sound: test"))
      << ::testing::PrintToString(st);
  EXPECT_FALSE(shown(st, "ID in 299  13 WPM QSO in 589  1000 Hz  PC Timing 50 | sound: test"));
  EXPECT_EQ(st.back(), "Menu | sound: test");
  EXPECT_EQ(t.s.files.files[kStationIdFile], "\"DE NEW\"\r\n");
  // The screen keeps its silent fallback: no notice, rows 1 to 24 as ever.
  EXPECT_TRUE(t.s.terminal.notices.empty());
}

// While an Escape waits for a transmission to end, the row says what the run
// mode will do with it: drop it, or end after the transmission.
TEST(StatusRow, SaysWhatAnEscapeTypedDuringATransmissionWillDo) {
  const struct {
    int escapes;
    const char* row;
  } cases[] = {
      {1, "Escape during a transmission is dropped: press it again after it | sound: test"},
      {3, "Escape typed: the run mode ends after this transmission | sound: test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escapes);
    StatusSession t(true);
    t.s.logHandovers();
    bool typed = false;
    t.s.handovers.onHandover = [&](std::size_t) {
      if (typed || t.s.screenText().find("\n1") == std::string::npos) return;
      for (int i = 0; i < c.escapes; ++i) t.s.terminal.type(t.s.clock.now() + i, std::string(1, kEscape));
      typed = true;
    };
    t.s.terminal.type(ticks(200), "a");
    EXPECT_EQ(t.s.run(ticks(20000)), -1);
    ASSERT_TRUE(typed);
    EXPECT_TRUE(shown(t.s.terminal.statuses, c.row)) << ::testing::PrintToString(t.s.terminal.statuses);
    // Said only while the transmission lasts.
    EXPECT_NE(t.s.terminal.statuses.back(), c.row);
  }
}

}  // namespace
}  // namespace cw::test

namespace cw::test {
namespace {

// The row at 80 columns: the switch or the PTT first, then what is sent; too
// long, the tone and PC Timing go first and the device's name is cut. The
// run mode with a PTT and a long device name once ended "..., PT".
TEST(StatusRow, WhatMattersMostComesFirstAt80Columns) {
  StationFacts run;
  run.runMode = true;
  run.onAir = AirKind::Noise;
  run.cadence = {299, &kQsoGroupB, 589};
  run.toneHz = 1000;
  run.pcTiming = 50;
  run.machine.soundUp = true;
  run.machine.device = "pulse nul";
  const auto with = [](StationFacts f, auto change) {
    change(f);
    return f;
  };
  const struct {
    const char* name;
    StationFacts facts;
    const char* row;
  } cases[] = {
      {"no PTT", run, "ID in 299  13 WPM QSO in 589  1000 Hz  PC Timing 50 | sound: pulse nul"},
      {"PTT keyed", with(run, [](StationFacts& f) { f.machine.ptt = PttFact::Keyed; }),
       "PTT ON | ID in 299  13 WPM QSO in 589  1000 Hz  PC Timing 50 | sound: pulse nul"},
      {"PTT unkeyed, a long device name",
       with(run, [](StationFacts& f) {
         f.machine.ptt = PttFact::Unkeyed;
         f.machine.device = "pulse alsa_output.pci-0000_00_1f.3.analog-stereo";
       }),
       "PTT off | ID in 299  13 WPM QSO in 589 | sound: pulse alsa_output.pci-0000_00_1"},
      {"inhibited with a PTT", with(run, [](StationFacts& f) {
         f.machine.ptt = PttFact::Keyed;
         f.machine.inhibited = true;
       }),
       "INHIBITED | ID in 299  13 WPM QSO in 589 | sound: pulse nul"},
      {"inhibited without a PTT", with(run, [](StationFacts& f) { f.machine.inhibited = true; }),
       "INHIBITED | ID in 299  13 WPM QSO in 589 | sound: pulse nul"},
      {"PTT failed, no sound", with(run, [](StationFacts& f) {
         f.machine.ptt = PttFact::Failed;
         f.machine.soundUp = false;
       }),
       "PTT failed | ID in 299  13 WPM QSO in 589  1000 Hz  PC Timing 50 | no sound"},
      {"no port, an Escape waiting", with(run, [](StationFacts& f) {
         f.machine.ptt = PttFact::NoPort;
         f.machine.soundUp = false;
         f.escape = WaitingEscape::Dropped;
       }),
       "PTT: no port | Escape during a transmission is dropped: press it aga | no sound"},
      {"a QSO on the air", with(run, [](StationFacts& f) {
         f.machine.ptt = PttFact::Keyed;
         f.onAir = AirKind::Qso13;
         f.cadence = {300, &kQsoGroupC, 590};
       }),
       "PTT ON | 13 WPM QSO on the air  ID in 300  20 WPM QSO in 590 | sound: pulse nul"},
      {"the ID on the air", with(run, [](StationFacts& f) {
         f.onAir = AirKind::Id;
         f.cadence = {std::nullopt, &kQsoGroupB, 290};
       }),
       "ID on the air  13 WPM QSO in 290  1000 Hz  PC Timing 50 | sound: pulse nul"},
      {"the menu with a PTT", with(StationFacts{}, [](StationFacts& f) {
         f.machine.ptt = PttFact::Unkeyed;
         f.machine.soundUp = true;
         f.machine.device = "alsa hw:CARD=Device";
       }),
       "PTT off | Menu | sound: alsa hw:CARD=Device"},
      {"the speed test", with(StationFacts{}, [](StationFacts& f) { f.onAir = AirKind::SpeedTest; }),
       "speed test on the air | no sound"},
  };
  for (const auto& c : cases) {
    const std::string row = statusRowText(c.facts);
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_LE(row.size(), kStatusRowColumns) << c.name;
  }
}

}  // namespace
}  // namespace cw::test
