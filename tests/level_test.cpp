// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "program/level.h"

namespace cw {
namespace {

// Covers both directions of a level: decibels become an amplitude factor, 10^(dB/20), so -20 gives
// 0.1, and typed text becomes decibels only when it is a plain number from -60 to 0.
TEST(Level, GainOfLevel) {
  EXPECT_DOUBLE_EQ(gainOfLevel(0), 1.0);
  EXPECT_NEAR(gainOfLevel(-6), 0.5012, 1e-4);
  EXPECT_NEAR(gainOfLevel(-20), 0.1, 1e-12);
  EXPECT_NEAR(gainOfLevel(-60), 0.001, 1e-12);
}

TEST(Level, AcceptedTexts) {
  const struct { const char* text; double db; } cases[] = {
      {"-6", -6}, {"0", 0}, {"-0", 0}, {"-60", -60}, {"-12.5", -12.5}, {"-0.5", -0.5}, {"-60.0", -60},
  };
  for (const auto& c : cases) {
    const auto db = parseLevel(c.text);
    ASSERT_TRUE(db.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*db, c.db) << c.text;
    // -0.0 compares equal to 0, so only the sign bit tells whether "-0" was read as plain zero.
    EXPECT_FALSE(std::signbit(*db) && *db == 0) << c.text;
  }
}

TEST(Level, RefusedTexts) {
  for (const char* text : {"", "6", "0.1", "-60.01", "-61", "-6dB", "- 6", "-6 ", " -6", "abc", "-inf", "nan",
                           "-0x10", "-1e1", "--6", "-", ".", "+0"}) {
    EXPECT_FALSE(parseLevel(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace cw
