// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "station/run_mode.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

constexpr Periods kAfterStartUp = ticks(200);
const std::string kEsc(1, kEscape);

using Line = TranscriptLine;

// Menu A with the ID "AB" and ten practice files "QSO <name>".
struct RunSession : TranscriptSession {
  RunSession() { addStationFiles(s.files); }
  int run(Periods limit = ticks(2000000)) { return runFromMenuA(kAfterStartUp, limit); }
};

const std::string kId = "AB  -  TIME";

// Types `keys`, a period apart, at the first sound handed over once the
// screen shows a QSO header ("13 WPM QSO"): while the QSO holds the polls back.
void typeOnceTheQsoKeys(RunSession& r, const std::vector<std::string>& keys, bool& typed) {
  r.s.logHandovers();
  r.s.handovers.onHandover = [&r, keys, &typed](std::size_t) {
    if (typed || r.s.screenText().find("\n1") == std::string::npos) return;
    for (std::size_t i = 0; i < keys.size(); ++i) r.s.terminal.type(r.s.clock.now() + i, keys[i]);
    typed = true;
  };
}

TEST(RunMode, PromptThenIdBeforeBurst301AndQsoBeforeBurst591) {
  RunSession r;
  int qsoTexts = 0;
  r.stopWhen = [&](const Line& l) { return l.text.find("QSO 1") == 0 && ++qsoTexts == 2; };
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.s.row(1), kRunModePrompt);
  const std::vector<std::string> expected = {kId, "", "13 WPM QSO", "TIME", "QSO 1B-5  -  TIME", "",
                                             kId, "", "20 WPM QSO", "TIME", "QSO 1C-3  -  TIME", ""};
  ASSERT_EQ(r.texts(), std::vector<std::string>(expected.begin(), expected.end() - 1));
  // The ID is keyed when 300 bursts have been counted, the QSO at 590, and
  // after the QSO both counts start again from 0.
  for (int i : {0, 6}) {
    EXPECT_EQ(r.lines[i].idCount, 300);
    EXPECT_EQ(r.lines[i].burstCount, 300);
  }
  for (int i : {2, 4, 8, 10}) {
    EXPECT_EQ(r.lines[i].idCount, 590);
    EXPECT_EQ(r.lines[i].burstCount, 590);
  }
  EXPECT_EQ(r.lines[4].speedCurrent, 15);
  EXPECT_EQ(r.lines[10].speedCurrent, 22);
  EXPECT_EQ(r.s.files.openNow, 0);
}

TEST(RunMode, IdIsPauseThenTextAtSpeedGroupC) {
  RunSession r;
  r.s.logHandovers();
  r.stopWhen = [](const Line& l) { return l.text == kId; };
  ASSERT_EQ(r.run(), 0);
  // The handovers from the ID's pause on: 5 ticks of silence, then "A" at unit 2.
  const auto& h = r.s.handovers.entries;
  std::size_t first = 0;
  while (first < h.size() && h[first].screen.find("\nA") == std::string::npos) ++first;
  ASSERT_LT(first, h.size());
  ASSERT_GE(first, 1u);
  EXPECT_EQ(h[first - 1].sound.hz, silenceHz);
  EXPECT_EQ(h[first - 1].sound.length, soundPeriods(5));
  EXPECT_EQ(h[first].sound.hz, 1000);
  EXPECT_EQ(h[first].sound.length, soundPeriods(1));      // dot: unit 2 / 2
  EXPECT_EQ(h[first + 2].sound.length, soundPeriods(3));  // dash: unit 2 * 1.5
  EXPECT_EQ(r.s.st.unit, 2);
}

// The bursts as the run mode plays them: a fresh program's first twenty, each
// one playSound of F for D whole ticks; a burst of 0 ticks stops all sound.
TEST(RunMode, FirstTwentyBurstsAsPlayed) {
  const std::pair<std::int16_t, int> bursts[] = {
      {4162, 6}, {467, 2},  {197, 3},  {850, 1},  {773, 1},  {1595, 9}, {2500, 4},
      {3416, 0}, {2500, 0}, {1443, 3}, {178, 1},  {558, 5},  {2803, 1}, {1547, 4},
      {3318, 6}, {4592, 0}, {2002, 0}, {2733, 4}, {58, 0},   {32767, 2}};
  RunSession r;
  r.s.logHandovers();
  r.s.terminal.type(kAfterStartUp + ticks(1000), fkey(10));
  ASSERT_EQ(r.run(), 0);
  std::vector<std::pair<std::int16_t, Periods>> played, expected;
  for (const Handover& h : r.s.handovers.entries)
    if (h.screen.rfind(kRunModePrompt, 0) == 0) played.emplace_back(h.sound.hz, h.sound.length);
  for (const auto& [f, d] : bursts)
    if (d > 0) expected.emplace_back(f, soundPeriods(static_cast<float>(d)));
  ASSERT_GE(played.size(), expected.size());
  played.resize(expected.size());
  EXPECT_EQ(played, expected);
  EXPECT_GE(r.s.sound.cuts.size(), 6u);  // the six bursts of 0 ticks, at least
}

// A fresh program whose run mode is never left: the files, in order.
TEST(RunMode, QsoFilesInOrderFromAFreshStart) {
  RunSession r;
  std::vector<std::string> keyed;
  r.stopWhen = [&](const Line& l) {
    if (l.text.find("QSO 1") == 0) keyed.push_back(l.text.substr(4, 4));
    return keyed.size() == 6;
  };
  ASSERT_EQ(r.run(), 0);
  EXPECT_EQ(keyed, (std::vector<std::string>{"1B-5", "1C-3", "1B-3", "1C-3", "1B-1", "1C-5"}));
  EXPECT_EQ(r.count("13 WPM QSO"), 3);
  EXPECT_EQ(r.count("20 WPM QSO"), 3);
}

// Keys typed at one moment during the noise: only the poll after the burst is
// looked at, so an Escape taken by one of the two polls before it is dropped.
TEST(RunMode, OnlyTheLastPollOfAPassEndsIt) {
  struct Case {
    std::vector<std::string> keys;
    bool leaves;
    int passesAfterTheFirst;  // passes run after the one whose last poll read the first key
  };
  const Case cases[] = {
      {{kEsc}, true, 0},
      {{"x", kEsc}, false, 0},
      {{"x", "y", kEsc}, false, 0},
      {{"x", "y", "z", kEsc}, true, 1},
      {{fkey(3), "x", "y", kEsc}, true, 1},
      {{fkey(3), "q"}, false, 0},
  };
  int baseline = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    RunSession r;
    const Periods at = kAfterStartUp + ticks(100);
    for (const auto& k : c.keys) r.s.terminal.type(at, k);
    r.s.terminal.type(at + ticks(400), fkey(10));
    ASSERT_EQ(r.run(), 0);
    if (c.leaves) {
      EXPECT_EQ(r.s.row(5), std::string(14, ' ') + "                 Program Menu");
      if (baseline < 0) baseline = r.s.st.run.idCount;
      EXPECT_EQ(r.s.st.run.idCount, baseline + c.passesAfterTheFirst);
    } else {
      EXPECT_EQ(r.s.row(1), kRunModePrompt);
    }
  }
  EXPECT_GT(baseline, 0);
}

// Escape read by the last poll of burst 300 leaves before the due ID; the
// counts stay, so entering again keys the ID before the first burst.
TEST(RunMode, EscapeComesBeforeTheDueIdAndCountsAreKept) {
  RunSession r;
  r.s.st.run.idCount = 299;
  r.s.logHandovers();
  bool typed = false;
  r.s.handovers.onHandover = [&](std::size_t) {
    if (!typed && r.s.st.run.idCount == 299 && r.s.row(1) == kRunModePrompt) {
      r.s.terminal.type(r.s.clock.now(), kEsc);
      r.s.terminal.type(r.s.clock.now() + ticks(50), "a");
      typed = true;
    }
  };
  r.stopWhen = [](const Line& l) { return l.text == kId; };
  ASSERT_EQ(r.run(), 0);
  ASSERT_TRUE(typed);
  ASSERT_EQ(r.texts(), std::vector<std::string>{kId});
  EXPECT_EQ(r.lines[0].idCount, 300);
  EXPECT_EQ(r.lines[0].burstCount, 0);
}

// Leaving the run mode by Escape or by F2 lets what was handed over sound to
// its end under the menu; only F10 silences. Where the schedule is written
// ahead of real time, the key is read when it is typed: the call that waits
// returns then and hands its sound over, rather than at the next batch.
TEST(RunMode, LeavingByEscapeOrF2LetsWhatWasHandedOverSoundOut) {
  struct Case {
    std::string key;
    WriteAhead ahead;
  };
  const WriteAhead writtenAhead{periodsOfSeconds(0.2), periodsOfSeconds(1.5)};
  for (const Case& c : {Case{kEsc, {}}, Case{fkey(2), {}}, Case{kEsc, writtenAhead}, Case{fkey(2), writtenAhead}}) {
    const std::string label = (c.key == kEsc ? "Escape" : "F2") + std::string(c.ahead.batch > 0 ? ", written ahead" : "");
    RunSession r;
    r.s.clock.ahead = c.ahead;
    r.s.logHandovers();
    Periods typedAt = 0;
    r.s.handovers.onHandover = [&](std::size_t) {
      if (typedAt != 0 || r.s.row(1) != kRunModePrompt || r.s.st.run.idCount != 20) return;
      // Typed as this sound is handed over; written ahead, the program then
      // runs on to the end of its batch and sleeps, and the key comes during
      // that sleep.
      typedAt = r.s.clock.now() + (c.ahead.batch > 0 ? 1 : 0);
      r.s.terminal.type(typedAt, c.key);
      r.s.terminal.type(typedAt + ticks(200), fkey(10));
    };
    ASSERT_EQ(r.run(), 0) << label;
    ASSERT_NE(typedAt, 0u) << label;
    const Handover& last = r.s.handovers.entries.back();
    EXPECT_EQ(last.at, typedAt) << label << ": the last sound is handed over when the key is typed";
    EXPECT_EQ(r.s.endOfSound(), last.sound.start + last.sound.length) << label << ": it sounds to its end";
    const auto& cuts = r.s.sound.cuts;
    ASSERT_FALSE(cuts.empty()) << label;
    EXPECT_EQ(cuts.back(), typedAt + ticks(200)) << label << ": F10 silences";
    EXPECT_TRUE(std::all_of(cuts.begin(), cuts.end() - 1, [&](Periods cut) { return cut <= last.sound.start; }))
        << label << ": nothing handed over is cut by leaving";
    EXPECT_NE(r.s.screenText().find("Make your selection NOW !"), std::string::npos) << label;
  }
}

struct ReEntry {
  std::int16_t leftAt;
};

// Leaves the run mode by Escape as soon as it stands, at idCount + 1 bursts
// already counted, and enters it again 50 ticks later; stops at the next ID.
void leaveAndReenter(RunSession& r, std::int16_t idCount) {
  r.s.st.run.idCount = idCount;
  r.s.logHandovers();
  r.s.handovers.onHandover = [&r, typed = false](std::size_t) mutable {
    if (!typed && r.s.row(1) == kRunModePrompt) {
      r.s.terminal.type(r.s.clock.now(), kEsc);
      r.s.terminal.type(r.s.clock.now() + ticks(50), "A");
      typed = true;
    }
  };
  r.stopWhen = [](const Line& l) { return l.text == kId; };
}

// Left at idCount 250 the ID follows 50 bursts after entering again; left at
// 450 none comes until the QSO of the new entry has reset the count.
TEST(RunMode, EnteredAgainTheIdCountGoesOn) {
  {
    RunSession r;
    leaveAndReenter(r, 249);
    ASSERT_EQ(r.run(), 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].idCount, 300);
    EXPECT_EQ(r.lines[0].burstCount, 50);
  }
  {
    RunSession r;
    leaveAndReenter(r, 449);
    ASSERT_EQ(r.run(), 0);
    const int header = r.find("13 WPM QSO");
    ASSERT_EQ(header, 0) << "no ID before the QSO";
    EXPECT_EQ(r.lines[0].idCount, 450 + 590);
    EXPECT_EQ(r.lines[0].burstCount, 590);
    ASSERT_EQ(r.lines.back().text, kId);
    EXPECT_EQ(r.lines.back().burstCount, 300);
  }
}

TEST(RunMode, IdCountWrapsAt16Bits) {
  RunSession r;
  r.s.st.run.idCount = 32767;
  r.s.logHandovers();
  r.s.handovers.onHandover = [&](std::size_t) {
    if (r.s.row(1) == kRunModePrompt) r.s.terminal.type(r.s.clock.now(), kEsc);
  };
  r.s.terminal.type(kAfterStartUp + ticks(100), fkey(10));
  ASSERT_EQ(r.run(), 0);
  EXPECT_EQ(r.s.st.run.idCount, -32768);
  EXPECT_EQ(r.s.st.run.burstCount, 1);
}

// An Escape typed while the ID or the QSO is keyed waits in the key stream
// and is taken by the first poll of the burst that follows, which drops it.
TEST(RunMode, EscapeTypedDuringATransmissionIsDropped) {
  for (const char* during : {"\nA", "\n1"}) {
    SCOPED_TRACE(during);
    RunSession r;
    r.s.logHandovers();
    bool typed = false;
    r.s.handovers.onHandover = [&](std::size_t) {
      if (!typed && r.s.screenText().find(during) != std::string::npos) {
        r.s.terminal.type(r.s.clock.now(), kEsc);
        typed = true;
      }
    };
    int qsoTexts = 0;
    r.stopWhen = [&](const Line& l) { return l.text.find("QSO 1") == 0 && ++qsoTexts == 2; };
    ASSERT_EQ(r.run(), 0);
    EXPECT_TRUE(typed);
    EXPECT_EQ(r.s.row(1), kRunModePrompt);
    EXPECT_EQ(qsoTexts, 2);
  }
}

TEST(RunMode, HotKeyDuringTheIdLeavesNothingOpen) {
  RunSession r;
  r.s.logHandovers();
  r.s.handovers.onHandover = [&](std::size_t) {
    if (r.s.st.run.idCount == 300 && r.s.screenText().find("\nA") != std::string::npos)
      r.s.terminal.type(r.s.clock.now(), fkey(2));
  };
  r.s.terminal.type(kAfterStartUp + ticks(5000), kEsc);
  ASSERT_EQ(r.run(), 0);
  // The transmission ends at its first character: the unended line as it stood.
  EXPECT_EQ(r.texts(), std::vector<std::string>{"A"});
  EXPECT_EQ(r.s.files.openNow, 0);
  EXPECT_EQ(r.s.st.run.idCount, 300);
}

// A hot key drops the keys typed before it: an Escape typed during a QSO
// meant the run mode, and the menu that F2 brings must not read it and end
// the program; keys typed after the hot key are the menu's.
TEST(RunMode, AHotKeyDropsTheKeysTypedBeforeIt) {
  const struct {
    const char* what;
    std::vector<std::string> keys;  // typed one after another while the QSO header is keyed
    int status;                     // -1: still at the menu when the world ends
    const char* row23;              // the menu's last row, or nothing but the start-up's blank screen
  } cases[] = {
      {"Escape, then F2", {kEsc, fkey(2)}, -1, "Make your selection NOW !"},
      {"Escape twice, then F2", {kEsc, kEsc, fkey(2)}, -1, "Make your selection NOW !"},
      {"F2, then Escape", {fkey(2), kEsc}, 0, "Make your selection NOW !"},
      {"C, then F1", {"c", fkey(1)}, -1, "Make your selection NOW !"},
      {"F1, then C", {fkey(1), "c"}, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunSession r;
    bool typed = false;
    typeOnceTheQsoKeys(r, c.keys, typed);
    EXPECT_EQ(r.run(ticks(40000)), c.status);
    EXPECT_TRUE(typed);
    if (*c.row23) {
      EXPECT_NE(r.s.row(23).find(c.row23), std::string::npos) << r.s.screenText();
    } else {
      // The C typed after F1 opened screen C once the start-up was over.
      EXPECT_NE(r.s.screenText().find("CW Tone Frequency"), std::string::npos) << r.s.screenText();
    }
  }
}

// Keys typed while a transmission holds the polls back: the rule the status
// row tells the operator by, against what the run loop does with them.
TEST(RunMode, WhatAWaitingEscapeDoesIsWhatTheRunLoopDoes) {
  const struct {
    std::vector<std::string> keys;
    WaitingEscape says;
  } cases[] = {
      {{}, WaitingEscape::None},
      {{"x", "y"}, WaitingEscape::None},
      {{kEsc}, WaitingEscape::Dropped},
      {{kEsc, kEsc}, WaitingEscape::Dropped},
      {{kEsc, kEsc, kEsc}, WaitingEscape::EndsRunMode},
      {{"x", "y", kEsc}, WaitingEscape::EndsRunMode},
      {{kEsc, "x", "y", "z"}, WaitingEscape::Dropped},
      {{"a", kEsc, "b", "c", "d", kEsc}, WaitingEscape::EndsRunMode},
      {{fkey(3), fkey(4), kEsc}, WaitingEscape::EndsRunMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    EXPECT_EQ(waitingEscape(std::deque<std::string>(c.keys.begin(), c.keys.end())), c.says);
    if (c.keys.empty()) continue;
    RunSession r;
    bool typed = false;
    typeOnceTheQsoKeys(r, c.keys, typed);
    EXPECT_EQ(r.run(ticks(20000)), -1);
    EXPECT_TRUE(typed);
    const bool atMenu = r.s.row(23).find("Make your selection NOW !") != std::string::npos;
    EXPECT_EQ(atMenu, c.says == WaitingEscape::EndsRunMode) << r.s.screenText();
  }
}

}  // namespace
}  // namespace cw::test
