// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/sim.h"

namespace cw {
namespace {

// Checks that a time of day, counted in hundredths of a second since midnight, becomes HH:MM:SS
// text rounded to the nearest second, first from fixed values and then from a simulated clock.
constexpr std::int64_t at(int h, int m, int s, int hundredths = 0) {
  return ((h * 60 + m) * 60 + s) * 100LL + hundredths;
}

TEST(TimeText, SecondsRoundedFromHundredthsWithCarry) {
  struct Case {
    std::int64_t hundredths;
    const char* text;
  };
  // A carry can run through every field: 23:59:59.50 wraps to 00:00:00, never 24:00:00.
  const Case cases[] = {
      {0, "00:00:00"},
      {at(0, 0, 0, 49), "00:00:00"},
      {at(0, 0, 0, 50), "00:00:01"},  // 50 rounds up
      {at(0, 0, 1, 49), "00:00:01"},
      {at(0, 0, 1, 50), "00:00:02"},
      {at(9, 5, 7), "09:05:07"},
      {at(12, 34, 56, 78), "12:34:57"},
      {at(0, 0, 59, 50), "00:01:00"},   // into the minute
      {at(0, 59, 59, 50), "01:00:00"},  // into the hour
      {at(13, 59, 59, 99), "14:00:00"},
      {at(23, 59, 59, 49), "23:59:59"},
      {at(23, 59, 59, 50), "00:00:00"},  // half a second before midnight
      {at(23, 59, 59, 99), "00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeTextOf(c.hundredths), c.text) << c.hundredths;
}

TEST(TimeText, ReadsTheClockOfThePlatform) {
  SimClock clock(at(23, 59, 58, 60));
  SimTerminal terminal(clock);
  MemoryFiles files;
  Notices notices;
  // One clock fills both clock arguments, so advancing it in sound periods also moves the time of
  // day.
  Platform p(clock, clock, terminal, files, notices);
  EXPECT_EQ(timeText(p), "23:59:59");
  // From 23:59:58.60 this reaches about 23:59:59.60, which rounds up past midnight.
  clock.advanceTo(583);  // a little over one second of sound periods
  EXPECT_EQ(timeText(p), "00:00:00");
  EXPECT_EQ(timeText(p).size(), 8u);
}

}  // namespace
}  // namespace cw
