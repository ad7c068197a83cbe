// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "program/offline.h"
#include "console/unattended.h"
#include "station/station_id.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

TEST(BeaconId, OnlyAReadableNonEmptyIdStartsABeacon) {
  const struct { const char* name; const char* bytes; bool present; bool readFails; const char* text; } cases[] = {
      {"quoted", "\"DE TEST\"\r\n", true, false, "DE TEST"},
      {"unquoted", "DE TEST, X\r\n", true, false, "DE TEST"},
      {"missing", "", false, false, nullptr},
      {"zero bytes", "", true, false, nullptr},
      {"ctrl-z first", "\x1a\"DE TEST\"", true, false, nullptr},
      {"blanks only", "    ", true, false, nullptr},
      {"empty first field", "\r\n\"DE TEST\"\r\n", true, false, nullptr},
      {"empty quotes", "\"\"\r\n", true, false, nullptr},
      {"read error", "", true, true, nullptr},
  };
  for (const auto& c : cases) {
    MemoryFiles files;
    if (c.present) files.files[kStationIdFile] = c.bytes;
    if (c.readFails) files.readFailing.insert(kStationIdFile);
    const BeaconId id = readBeaconId(files);
    if (c.text) {
      EXPECT_EQ(id.text, c.text) << c.name;
      EXPECT_EQ(id.problem, "") << c.name;
    } else {
      EXPECT_EQ(id.text, "") << c.name;
      EXPECT_NE(id.problem.find("IDERDAT.DAT"), std::string::npos) << c.name << ": " << id.problem;
      EXPECT_NE(id.problem.find("menu B"), std::string::npos) << c.name << ": " << id.problem;
      EXPECT_EQ(id.problem.find('\n'), std::string::npos) << c.name;
    }
    EXPECT_EQ(files.openNow, 0) << c.name;
  }
}

struct Beacon {
  SimSession s;
  std::vector<std::string> lines;
  Beacon() {
    addStationFiles(s.files, "DE TEST");
    s.st.records.transcriptLine = [this](std::string_view line) { lines.emplace_back(line); };
  }
};

// The render keys what menu A keys: the same transcript as the run mode's own
// (whose lines its tests check), after the start-up, to the limit exactly.
TEST(Offline, RunsTheStartUpThenTheRunModeToTheLimitExactly) {
  Beacon b;
  b.s.files.files.erase(kStationIdFile);  // the held ID is keyed; the file is not read again
  const Periods limit = stationPeriods(200);
  b.s.clock.setLimit(limit);
  EXPECT_TRUE(runOffline(b.s.st, "DE TEST", {}));
  // The start-up signature opens the sound, as at program start.
  ASSERT_GT(b.s.sound.sounds.size(), 15u);
  EXPECT_EQ(b.s.sound.sounds[0].hz, 880);
  EXPECT_EQ(b.s.sound.sounds[4].hz, 587);
  // Cut and finished at the limit: nothing sounds beyond it.
  EXPECT_TRUE(b.s.sound.finished);
  EXPECT_EQ(b.s.sound.finishedAt, limit);
  EXPECT_LE(b.s.endOfSound(), limit);
  EXPECT_GT(b.s.endOfSound(), limit - ticks(20));

  std::vector<std::string> rendered;
  for (const auto& l : b.lines) rendered.push_back(withoutTimes(l));
  ASSERT_GE(rendered.size(), 7u) << "an ID, a QSO and the next ID";
  TranscriptSession menuA;
  addStationFiles(menuA.s.files, "DE TEST");
  menuA.stopWhen = [&](const TranscriptLine&) { return menuA.lines.size() == rendered.size(); };
  ASSERT_EQ(menuA.runFromMenuA(), 0);
  EXPECT_EQ(rendered, menuA.texts());
}

TEST(Offline, TimeStampsCountFromTheStartTime) {
  Beacon b;
  SimClock late(23 * 360000 + 59 * 6000 + 50 * 100);  // 23:59:50
  Platform platform(late, late, b.s.terminal, b.s.files, b.s.notices);
  Station st(platform);
  st.records.transcriptLine = b.s.st.records.transcriptLine;
  late.setLimit(stationPeriods(120));
  EXPECT_TRUE(runOffline(st, "DE TEST", {}));
  ASSERT_FALSE(b.lines.empty());
  // The first ID comes some 20 s in: past midnight.
  EXPECT_EQ(b.lines[0].substr(12, 5), "00:00");
}

TEST(Unattended, TheBeaconKeysWithItsOwnToneAndPcTiming) {
  // The first element of "DE TEST" is D's dash: 1.5 units at the tone.
  const struct { BeaconSettings keying; std::int16_t hz; Periods dash; } cases[] = {
      {{}, 1000, soundPeriods(3.0f)},               // the menu's defaults: unit 50/22 -> 2 ticks
      {{1234, 100}, 1234, soundPeriods(7.5f)},      // unit 100/22 -> 5 ticks
      {{std::nullopt, 0}, 1000, soundPeriods(3.0f)},  // 0 keeps timingDefault, as screen D does
  };
  for (const auto& c : cases) {
    Beacon b;
    b.s.clock.setLimit(stationPeriods(40));  // the first ID comes some 20 s in
    EXPECT_TRUE(runOffline(b.s.st, "DE TEST", c.keying));
    ASSERT_FALSE(b.lines.empty());
    ASSERT_EQ(b.lines[0].substr(0, 7), "DE TEST");
    const auto& sounds = b.s.sound.sounds;
    const auto first = std::find_if(sounds.begin() + 15, sounds.end(), [&](const ScheduledSound& x) {
      return x.hz == c.hz && x.length == c.dash;
    });
    ASSERT_NE(first, sounds.end()) << c.hz;
    // D E T E S T: ten tones, each at the beacon's pitch.
    int tones = 0;
    for (auto it = first; it != sounds.end() && tones < 10; ++it) {
      if (isSilent(it->hz)) continue;
      EXPECT_EQ(it->hz, c.hz) << "tone " << tones;
      ++tones;
    }
    EXPECT_EQ(tones, 10);
  }
}

TEST(Unattended, ASignalSilencesAtOnceAndEndsWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Beacon b;
    const Periods at = ticks(30);  // inside the start-up signature
    b.s.terminal.signal(at, sig);
    b.s.clock.setLimit(ticks(100000));
    EXPECT_EQ(runUnattended(b.s.st, "DE TEST"), 0) << sig;
    EXPECT_TRUE(b.s.sound.finished);
    ASSERT_FALSE(b.s.sound.cuts.empty());
    const Periods cut = b.s.sound.cuts.back();
    EXPECT_GE(cut, at);
    EXPECT_LT(cut, at + ticks(1));
    EXPECT_LE(b.s.endOfSound(), cut);  // the notes queued behind it never sound
    EXPECT_TRUE(b.lines.empty());
  }
}

TEST(Unattended, TranscriptOfAnInterruptedTransmissionEndsWhereItStopped) {
  // The moment the first QSO header's line ends, from a run left alone.
  Periods headerEnd = 0;
  {
    Beacon b;
    b.s.st.records.transcriptLine = [&](std::string_view line) {
      b.lines.emplace_back(line);
      if (b.lines.size() == 3) headerEnd = b.s.clock.now();
    };
    b.s.clock.setLimit(stationPeriods(150));
    EXPECT_TRUE(runOffline(b.s.st, "DE TEST", {}));
    ASSERT_GE(b.lines.size(), 3u);
    ASSERT_EQ(b.lines[2], "13 WPM QSO");
  }
  // Stopped while the header is keyed, the line so far is handed over as it stands.
  Beacon b;
  b.s.terminal.signal(headerEnd - ticks(150), SIGTERM);
  EXPECT_EQ(runUnattended(b.s.st, "DE TEST"), 0);
  ASSERT_EQ(b.lines.size(), 3u);
  EXPECT_FALSE(b.lines[2].empty());
  EXPECT_LT(b.lines[2].size(), 10u);
  EXPECT_EQ(std::string("13 WPM QSO").rfind(b.lines[2], 0), 0u) << b.lines[2];
}

}  // namespace
}  // namespace cw::test
