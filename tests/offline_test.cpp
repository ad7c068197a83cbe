#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "console/offline.h"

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

TEST(Offline, WavRecordingsStopShortOfFourGibibytes) {
  // 16-bit mono at 48000 Hz: 2147483625 samples fit, some 12 h 25 min.
  EXPECT_EQ(recordingLimitProblem("a.wav", stationPeriods(12 * 3600), 48000), "");
  EXPECT_EQ(recordingLimitProblem("a.wav", stationPeriods(44739), 48000), "");
  const std::string day = recordingLimitProblem("day.WAV", stationPeriods(86400), 48000);
  EXPECT_NE(day.find("12:25:39"), std::string::npos) << day;
  EXPECT_NE(day.find(".flac"), std::string::npos) << day;
  EXPECT_NE(recordingLimitProblem("a.wav", stationPeriods(44740), 48000), "");
  EXPECT_EQ(recordingLimitProblem("day.flac", stationPeriods(86400), 48000), "");
  EXPECT_EQ(recordingLimitProblem("day.ogg", stationPeriods(366 * 86400), 48000), "");
  EXPECT_EQ(recordingLimitProblem("a.wav", stationPeriods(86400), 8000), "");  // a lower rate lasts longer
}

}  // namespace
}  // namespace cw
