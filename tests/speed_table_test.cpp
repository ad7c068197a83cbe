// SPDX-License-Identifier: GPL-3.0-or-later
// The README's speeds as the keyer keys them: its table of PARIS words per
// minute for each PC Timing, and what it says of the groups' labels ("13 WPM
// QSO", "20 WPM QSO") and of menu E's "about one minute at 5 WPM", each
// figure measured here on the simulated machine through the real keyer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keyer/keyer.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// Seconds that `text` sounds for, keyed at `speed` with `pcTiming`.
double keyedSeconds(const std::string& text, std::int16_t pcTiming, std::int16_t speed) {
  SimSession s;
  setDefaults(s.st.settings);
  s.st.settings.pcTiming = pcTiming;
  keyText(s.st, text, speed);
  Periods total = 0;
  for (const ScheduledSound& sound : s.sound.sounds) total += sound.length;
  return double(total) * kPeriodSeconds;
}

std::string oneDecimal(double x) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", x);
  return text;
}

// PARIS words a minute: the word and the space after it.
std::string wpm(std::int16_t pcTiming, std::int16_t speed) {
  return oneDecimal(60.0 / keyedSeconds("PARIS ", pcTiming, speed));
}

std::string readme() {
  std::ifstream in(std::string(CWSTATION_SOURCE_DIR) + "/README.md");
  std::stringstream all;
  all << in.rdbuf();
  // One line: the README wraps its sentences where it likes.
  std::string text = all.str();
  for (char& c : text) if (c == '\n') c = ' ';
  return text;
}

// The PC Timings that key `speed` at a unit: first and last of each.
std::map<std::int16_t, std::pair<int, int>> unitRanges(std::int16_t speed) {
  std::map<std::int16_t, std::pair<int, int>> ranges;
  for (int pc = 1; pc <= 300; ++pc) {
    const std::int16_t u = keyingUnit(static_cast<std::int16_t>(pc), speed);
    auto it = ranges.find(u);
    if (it == ranges.end()) ranges[u] = {pc, pc};
    else it->second.second = pc;
  }
  return ranges;
}

TEST(SpeedTable, TheReadmesWordsPerMinuteAreTheKeyers) {
  std::ifstream in(std::string(CWSTATION_SOURCE_DIR) + "/README.md");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    int pc = 0;
    char headers[16], b[16], c[16];
    if (std::sscanf(line.c_str(), "| %d%*[^|]| %15s | %15s | %15s |", &pc, headers, b, c) != 4) continue;
    ++rows;
    const auto timing = static_cast<std::int16_t>(pc);
    EXPECT_EQ(headers, wpm(timing, 9)) << "PC Timing " << pc << ", the headers";
    EXPECT_EQ(b, wpm(timing, 15)) << "PC Timing " << pc << ", group B";
    EXPECT_EQ(c, wpm(timing, 22)) << "PC Timing " << pc << ", group C";
  }
  EXPECT_EQ(rows, 10);
}

// Around each label the two units the group keys at, one faster and one slower.
TEST(SpeedTable, TheLabelsLieBetweenTheSpeedsTheGroupsKeyAt) {
  const std::string text = readme();
  const struct {
    const char* group;
    std::int16_t speed;
    double label;
  } groups[] = {{"group B (\"13 WPM QSO\")", 15, 13}, {"group C (\"20 WPM QSO\")", 22, 20}};
  for (const auto& g : groups) {
    const auto ranges = unitRanges(g.speed);
    std::int16_t faster = 0;
    for (const auto& [u, r] : ranges) {
      if (u > 0 && 60.0 / keyedSeconds("PARIS ", static_cast<std::int16_t>(r.first), g.speed) > g.label) faster = u;
    }
    ASSERT_GT(faster, 0);
    const auto hi = ranges.at(faster), lo = ranges.at(static_cast<std::int16_t>(faster + 1));
    const std::string said = std::string(g.group) + " keys " + wpm(static_cast<std::int16_t>(hi.first), g.speed) +
                             " WPM from PC Timing " + std::to_string(hi.first) + " to " + std::to_string(hi.second);
    EXPECT_NE(text.find(said), std::string::npos) << said;
    const std::string slower = " and " + wpm(static_cast<std::int16_t>(lo.first), g.speed) + " from " +
                               std::to_string(lo.first) + " to " + std::to_string(lo.second);
    EXPECT_NE(text.find(said + (g.speed == 15 ? " (the default 50 among them)" : "") + slower), std::string::npos)
        << said << slower;
  }
}

// Menu E's "about one minute at 5 WPM" holds for one unit of the headers'
// speed value alone; there the groups key at neither label.
TEST(SpeedTable, MenuEsMinuteAndTheLabelsAgreeAtNoOnePcTiming) {
  const std::string text = readme();
  const std::string test = "PARIS PARIS PARIS PARIS PARIS";
  std::vector<int> minute;
  for (int pc = 1; pc <= 200; ++pc) {
    const double s = keyedSeconds(test, static_cast<std::int16_t>(pc), 9);
    if (s > 55 && s < 65) minute.push_back(pc);
    const std::string b = wpm(static_cast<std::int16_t>(pc), 15), c = wpm(static_cast<std::int16_t>(pc), 22);
    EXPECT_FALSE(s > 55 && s < 65 && (b == "13.0" || c == "20.0")) << "PC Timing " << pc;
  }
  ASSERT_FALSE(minute.empty());
  const auto first = static_cast<std::int16_t>(minute.front()), last = static_cast<std::int16_t>(minute.back());
  EXPECT_EQ(last - first + 1, static_cast<int>(minute.size()));
  const std::string said = "take about a minute (" + oneDecimal(keyedSeconds(test, first, 9)) + " s) from PC Timing " +
                           std::to_string(first) + " to " + std::to_string(last) + " alone, where group B keys " +
                           wpm(first, 15) + " or " + wpm(last, 15) + " WPM and group C " + wpm(first, 22) +
                           "; at the default 50 they take " + oneDecimal(keyedSeconds(test, 50, 9)) + " s.";
  EXPECT_NE(text.find(said), std::string::npos) << said;
  EXPECT_EQ(wpm(first, 22), wpm(last, 22));
}

}  // namespace
}  // namespace cw::test
