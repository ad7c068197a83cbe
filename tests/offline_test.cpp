// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "program/offline.h"
#include "platform/sound/sound_recorder.h"

namespace cw {
namespace {

TEST(Offline, StationSeconds) {
  const struct { const char* text; double seconds; } good[] = {
      {"3600", 3600}, {"0.5", 0.5}, {"86400", 86400}, {"90.25", 90.25}, {"31622400", 31622400}};
  for (const auto& c : good) {
    const auto s = parseStationSeconds(c.text);
    ASSERT_TRUE(s.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*s, c.seconds);
  }
  for (const char* text : {"", "0", "0.0", "-5", "1e3", "inf", "nan", "12s", " 60", "1:00:00", "31622401", "."}) {
    EXPECT_FALSE(parseStationSeconds(text).has_value()) << '"' << text << '"';
  }
}

TEST(Offline, StationPeriodsRoundToTheNearestPeriod) {
  EXPECT_EQ(stationPeriods(kPeriodSeconds * 1000), 1000u);
  EXPECT_EQ(stationPeriods(kPeriodSeconds * 1000.4), 1000u);
  EXPECT_EQ(stationPeriods(kPeriodSeconds * 1000.6), 1001u);
  // An hour is 3600 s * 1193180 / 2048 = 2097386.7 periods.
  EXPECT_EQ(stationPeriods(3600), 2097387u);
}

TEST(Offline, DurationText) {
  EXPECT_EQ(durationText(0), "0:00:00");
  EXPECT_EQ(durationText(3599), "0:59:59");
  EXPECT_EQ(durationText(86400), "24:00:00");
}

TEST(Offline, ProgressLineRewritesItselfAtEachWholePercent) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  ASSERT_NE(out, nullptr);
  const Periods total = stationPeriods(3600);
  {
    ProgressLine p(out, total);
    for (Periods at = 0; at < total; at += 97) p.play({at, 10, 440});
    p.finish(total);
  }
  std::fclose(out);
  const std::string text(buf, size);
  std::free(buf);
  std::size_t shows = 0;
  for (char c : text) shows += c == '\r';
  EXPECT_EQ(shows, 101u);  // 0% to 100%, once each
  EXPECT_EQ(text.substr(0, text.find('\r', 1)), "\rcwstation: station time 0:00:00 of 1:00:00 (0%)");
  EXPECT_NE(text.find("\rcwstation: station time 0:36:00 of 1:00:00 (60%)"), std::string::npos);
  EXPECT_EQ(text.substr(text.rfind('\r')), "\rcwstation: station time 1:00:00 of 1:00:00 (100%)\n");
}

// The check of --offline and the recorder share the limit: a run the check lets
// through never stops its recording early, one that would is refused.
TEST(Offline, WavRunsAreRefusedExactlyWhereTheRecordingWouldStop) {
  const std::uint64_t limit = recordingSampleLimit(RecordingType::Wav);
  EXPECT_LE(limit * 2 + 44, 0xFFFFFFFFull) << "the header's 32-bit sizes hold the data";
  for (const std::uint32_t rate : {48000u, 44100u, 8000u, 96000u}) {
    SCOPED_TRACE(rate);
    // The longest run whose last sample the recording still takes, and the next.
    Periods fits = periodAtOrAfter(limit, rate);
    while (sampleAt(fits, rate) > limit) --fits;
    EXPECT_EQ(recordingLimitProblem("a.wav", fits, rate), "");
    EXPECT_NE(recordingLimitProblem("a.wav", fits + 1, rate), "");
    EXPECT_EQ(recordingLimitProblem("a.flac", fits + 1, rate), "");
  }
  // Between the recorder's limit and a bare 44-byte header's there lie 42 ms at
  // 48 kHz: a run of 12:25:39.22 must be refused, not cut short as it renders.
  EXPECT_NE(recordingLimitProblem("a.wav", stationPeriods(44739.22), 48000), "");
  EXPECT_EQ(recordingLimitProblem("a.wav", stationPeriods(44739.19), 48000), "");
}

TEST(Offline, WavLimitSaysHowLongAndWhatElse) {
  const std::string day = recordingLimitProblem("day.WAV", stationPeriods(86400), 48000);
  EXPECT_NE(day.find("12:25:39"), std::string::npos) << day;
  EXPECT_NE(day.find(".flac"), std::string::npos) << day;
  EXPECT_EQ(recordingLimitProblem("day.ogg", stationPeriods(366 * 86400), 48000), "");
  EXPECT_EQ(recordingLimitProblem("a.wav", stationPeriods(86400), 8000), "");  // a lower rate lasts longer
}

TEST(RecordingType, FromTheLastComponentsExtensionInAnyCase) {
  const struct { const char* path; std::optional<RecordingType> type; } cases[] = {
      {"a.wav", RecordingType::Wav},      {"A.WAV", RecordingType::Wav},   {"dir.x/a.flac", RecordingType::Flac},
      {"a.ogg", RecordingType::Ogg},      {"a.oga", RecordingType::Ogg},   {"a.Mp3", RecordingType::Mp3},
      {"a.b.wav", RecordingType::Wav},    {".wav", RecordingType::Wav},    {"out", std::nullopt},
      {"my.wav/out", std::nullopt},       {"a.wav.txt", std::nullopt},     {"a.aiff", std::nullopt},
      {"a.", std::nullopt},               {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(recordingTypeOf(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace cw
