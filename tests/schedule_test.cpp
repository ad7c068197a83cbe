// SPDX-License-Identifier: GPL-3.0-or-later
// One schedule: what is played comes from the queue rule alone. The program
// may hand its sounds over ahead of real time and wake up late; as long as it
// is late by less than its margin, nothing that is heard or recorded changes.
// A hold-up longer than that is made up for, or, past a minute, starts the
// schedule anew; either is said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/screen.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

constexpr Periods kMenuA = ticks(200);  // the start-up has sounded by then
constexpr Periods kEnd = ticks(2400);   // past the first QSO
constexpr std::size_t kStartUpSounds = 15;

struct ScheduleRun {
  std::vector<ScheduledSound> sounds;  // from the first run-mode sound on
  std::vector<std::string> notices;
  std::vector<std::string> lines;
  std::size_t handedOverLate = 0;  // sounds handed over after real time passed their start
};

struct Machine {
  WriteAhead ahead;
  Periods lateUpTo = 0;
  unsigned seed = 0;
  Periods stallAt = 0;
  Periods stallFor = 0;
  Periods end = kEnd;
};

// Menu A, then the run mode until the station time ends; the sounds that start
// less than `end - kMenuA - ticks(100)` after the first run-mode sound.
ScheduleRun runModeOn(const Machine& m) {
  TranscriptSession t;
  addStationFiles(t.s.files);
  t.s.clock.ahead = m.ahead;
  if (m.lateUpTo > 0) t.s.clock.wakeLate(m.lateUpTo, m.seed);
  if (m.stallFor > 0) t.s.clock.stallAt(m.stallAt, m.stallFor);
  t.s.logHandovers();
  EXPECT_EQ(t.runFromMenuA(kMenuA, m.end), -1) << "the station time ran out";
  ScheduleRun r;
  const auto& all = t.s.sound.sounds;
  EXPECT_GT(all.size(), kStartUpSounds);
  if (all.size() <= kStartUpSounds) return r;
  const Periods first = all[kStartUpSounds].start;
  for (std::size_t i = kStartUpSounds; i < all.size(); ++i) {
    if (all[i].start - first < m.end - kMenuA - ticks(100)) r.sounds.push_back(all[i]);
  }
  r.notices = t.s.terminal.notices;
  r.lines = t.texts();
  for (const auto& h : t.s.handovers.entries) r.handedOverLate += h.sound.start < h.at ? 1 : 0;
  return r;
}

std::string describe(const ScheduledSound& s) {
  return std::to_string(s.start) + "+" + std::to_string(s.length) + "@" + std::to_string(s.hz);
}

void expectSameSounds(const std::vector<ScheduledSound>& want, const std::vector<ScheduledSound>& got,
                      Periods shift, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ScheduledSound w = want[i];
    w.start += shift;
    ASSERT_EQ(describe(got[i]), describe(w)) << what << ", sound " << i;
  }
}

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST(Schedule, LateWakeUpsWithinTheMarginChangeNothing) {
  const ScheduleRun punctual = runModeOn({});
  ASSERT_GT(punctual.sounds.size(), 600u);
  ASSERT_NE(std::find(punctual.lines.begin(), punctual.lines.end(), "QSO 1B-5  -  TIME"), punctual.lines.end())
      << "the run reaches the first QSO";
  struct Case {
    WriteAhead ahead;
    Periods lateUpTo;
    unsigned seed;
  };
  const Periods margin = periodsOfSeconds(0.2), batch = periodsOfSeconds(0.3);
  for (const Case c : {Case{{margin, batch}, 0, 0}, Case{{margin, batch}, margin - 1, 1},
                       Case{{margin, batch}, margin / 2, 2}, Case{{margin, 0}, margin - 1, 3},
                       Case{{ticks(1), ticks(20)}, ticks(1) - 1, 4}}) {
    const ScheduleRun late = runModeOn({c.ahead, c.lateUpTo, c.seed});
    const std::string what = "margin " + std::to_string(c.ahead.margin) + ", batch " + std::to_string(c.ahead.batch) +
                             ", late up to " + std::to_string(c.lateUpTo);
    // The run mode starts a margin after the key; from there on every sound
    // is where it was.
    expectSameSounds(punctual.sounds, late.sounds, c.ahead.margin, what);
    EXPECT_EQ(late.lines, punctual.lines) << what;
    EXPECT_EQ(late.handedOverLate, 0u) << what << ": every sound reached the device in time";
    EXPECT_EQ(countContaining(late.notices, "held up"), 0u) << what;
  }
  // A few periods past the margin, as real time taken from a device's word
  // moves: no hold-up to say.
  const ScheduleRun jitter = runModeOn({{margin, batch}, margin + 5, 5});
  expectSameSounds(punctual.sounds, jitter.sounds, margin, "woken up five periods past the margin");
  EXPECT_EQ(countContaining(jitter.notices, "held up"), 0u) << ::testing::PrintToString(jitter.notices);
  // Later than the margin, again and again: sounds come too late to be heard,
  // the schedule still keeps its times, and it is said once.
  const WriteAhead ahead{periodsOfSeconds(0.2), periodsOfSeconds(0.3)};
  const ScheduleRun busy = runModeOn({ahead, 3 * ahead.margin, 7});
  expectSameSounds(punctual.sounds, busy.sounds, ahead.margin, "woken up to three margins late");
  EXPECT_GT(busy.handedOverLate, 0u);
  EXPECT_EQ(countContaining(busy.notices, "held up"), 1u);
}

TEST(Schedule, AHoldUpLongerThanTheMarginIsMadeUpForAndSaidOnce) {
  const WriteAhead ahead{periodsOfSeconds(0.2), periodsOfSeconds(0.3)};
  const ScheduleRun punctual = runModeOn({ahead});
  // Stopped for 5 s at moments in the noise, the ID and the QSO.
  for (const Periods stallAt : {ticks(600), ticks(850), ticks(1300), ticks(1800)}) {
    const ScheduleRun stalled = runModeOn({ahead, 0, 0, stallAt, periodsOfSeconds(5)});
    expectSameSounds(punctual.sounds, stalled.sounds, 0, "stalled at " + std::to_string(stallAt));
    EXPECT_EQ(countContaining(stalled.notices, "held up 5 s: the sound had a gap"), 1u) << stallAt;
    EXPECT_EQ(stalled.lines, punctual.lines);
  }
}

TEST(Schedule, AHoldUpTooLongToMakeUpForStartsTheScheduleAnewOnce) {
  const WriteAhead ahead{periodsOfSeconds(0.2), periodsOfSeconds(0.3)};
  const Periods stallAt = ticks(600), stall = periodsOfSeconds(90);
  const ScheduleRun punctual = runModeOn({ahead, 0, 0, 0, 0, ticks(4400)});
  const ScheduleRun stalled = runModeOn({ahead, 0, 0, stallAt, stall, ticks(4400)});
  EXPECT_EQ(countContaining(stalled.notices, "its schedule goes on from now"), 1u);
  EXPECT_EQ(countContaining(stalled.notices, "held up"), 1u);
  // Up to the hold-up the same sounds; after it the same sounds again, all
  // moved on by one amount.
  std::size_t same = 0;
  while (same < stalled.sounds.size() && describe(stalled.sounds[same]) == describe(punctual.sounds[same])) ++same;
  ASSERT_GT(same, 100u);
  ASSERT_LT(same + 100, stalled.sounds.size());
  const std::size_t after = same + 1;
  const Periods shift = stalled.sounds[after].start - punctual.sounds[after].start;
  EXPECT_GE(shift, stall - periodsOfSeconds(1));
  std::vector<ScheduledSound> want(punctual.sounds.begin() + static_cast<std::ptrdiff_t>(after), punctual.sounds.end());
  std::vector<ScheduledSound> got(stalled.sounds.begin() + static_cast<std::ptrdiff_t>(after), stalled.sounds.end());
  // The run is cut by the end of the station time: compare what both hold.
  const std::size_t n = std::min(want.size(), got.size()) - 20;
  want.resize(n);
  got.resize(n);
  expectSameSounds(want, got, shift, "after the hold-up");
}

// The screen is written at the schedule's moment and shown once that moment is
// heard: of several changes that are heard by one wake-up the newest is shown,
// one not yet heard waits.
TEST(Schedule, TheScreenShowsWhatIsHeardAndWaitsForTheRest) {
  SimSession s;
  s.clock.advanceTo(100);
  const auto change = [&](Periods at, std::string_view text) {
    s.platform.sound.moveTo(at);
    printText(s.platform.display.screen, text, false);
    showScreen(s.platform);
  };
  change(200, "A");
  change(300, "B");
  change(400, "C");
  EXPECT_EQ(s.terminal.shows, 0) << "a screen was shown before its moment was heard";
  s.clock.advanceTo(350);
  showScreen(s.platform);
  EXPECT_EQ(s.terminal.shows, 1);
  EXPECT_EQ(s.terminal.shown.rowText(1).substr(0, 3), "AB ");
  s.clock.advanceTo(399);
  showScreen(s.platform);
  EXPECT_EQ(s.terminal.shows, 1);
  s.clock.advanceTo(400);
  showScreen(s.platform);
  EXPECT_EQ(s.terminal.shows, 2);
  EXPECT_EQ(s.terminal.shown.rowText(1).substr(0, 3), "ABC");
}

}  // namespace
}  // namespace cw::test
