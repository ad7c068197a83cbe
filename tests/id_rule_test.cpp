// SPDX-License-Identifier: GPL-3.0-or-later
// No transmission keeps the ID away longer than the limit: on the simulated
// station, an endless practice line or ID text is cut where the rule leaves
// no more room, said and logged as cut, and the ID follows at once; the IDs
// never stand further apart in schedule time than the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/id_rule.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

struct Keyed {
  std::string kind;
  bool cut;
  std::size_t length;  // of its text
  Periods at;          // the schedule's moment at its end
};

struct RuleSession : TranscriptSession {
  std::vector<Keyed> keyed;
  explicit RuleSession(int stopAfterIds) {
    addStationFiles(s.files);
    s.st.records.log = [this, stopAfterIds](const LogRecord& r) {
      if (r.kind == "NOTICE") return;
      keyed.push_back({r.kind, r.cut, r.text.size(), scheduleMoment(s.platform)});
      if (r.kind == "ID" && ++ids == stopAfterIds) s.terminal.type(s.clock.now(), fkey(10));
    };
  }
  int ids = 0;
  // The longest from one ID to the next, in schedule time.
  Periods longestBetweenIds() const {
    Periods longest = 0, last = 0;
    bool seen = false;
    for (const Keyed& k : keyed) {
      if (k.kind != "ID") continue;
      if (seen) longest = std::max(longest, k.at - last);
      last = k.at;
      seen = true;
    }
    return longest;
  }
  int noticesHaving(const std::string& part) const {
    int n = 0;
    for (const std::string& line : s.terminal.notices) n += line.find(part) != std::string::npos;
    return n;
  }
};

// Hours of keying, within the bound of a first line read.
const std::string kEndless = std::string(60000, 'E') + "\r\n";

TEST(IdRule, AnEndlessPracticeLineIsCutAndTheIdFollows) {
  const struct {
    double minutes;
    const char* file;  // the first QSO's, "1B-5"
  } cases[] = {{10, "1B-5"}, {3, "1B-5"}, {10, "1C-3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.minutes) + " minutes, " + c.file);
    RuleSession r(3);
    setIdLimit(r.s.st.idRule, c.minutes);
    r.s.files.files["1B-5"] = kEndless;
    r.s.files.files["1C-3"] = kEndless;  // the second QSO's
    r.stopWhen = nullptr;
    if (std::string(c.file) == "1C-3") {
      r.s.files.files["1B-5"] = "QSO 1B-5\r\n";
      r.ids = -1;  // past the first QSO and its ID
    }
    ASSERT_EQ(r.runFromMenuA(), 0);
    // The QSO keyed its line as far as the rule let it, the ID right after it.
    std::size_t cutAt = r.keyed.size();
    for (std::size_t i = 0; i < r.keyed.size(); ++i) {
      if (r.keyed[i].kind.rfind("QSO", 0) == 0 && r.keyed[i].cut) cutAt = i;
    }
    ASSERT_LT(cutAt + 1, r.keyed.size()) << "no QSO cut";
    EXPECT_GT(r.keyed[cutAt].length, 100u);
    EXPECT_LT(r.keyed[cutAt].length, 60000u);
    EXPECT_EQ(r.keyed[cutAt + 1].kind, "ID");
    EXPECT_FALSE(r.keyed[cutAt + 1].cut);
    EXPECT_EQ(r.noticesHaving(std::string(c.file) + "'s line cut after "), 1);
    EXPECT_EQ(r.noticesHaving("of 60000 characters: the ID is due"), 1);
    EXPECT_LE(r.longestBetweenIds(), periodsOfSeconds(c.minutes * 60));
    // Close to the limit: the line took the room it had.
    EXPECT_GT(r.longestBetweenIds(), periodsOfSeconds(c.minutes * 60 - 10));
  }
}

TEST(IdRule, AnEndlessIdTextIsCutAtTheLimitAndTheNextFollows) {
  RuleSession r(3);
  r.s.files.files["IDERDAT.DAT"] = "\"" + std::string(60000, 'E') + "\"\r\n";
  ASSERT_EQ(r.runFromMenuA(), 0);
  ASSERT_GE(r.keyed.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.keyed[i].kind, "ID") << i;  // nothing between them: each cut, the next due
    EXPECT_TRUE(r.keyed[i].cut) << i;
  }
  EXPECT_LE(r.longestBetweenIds(), periodsOfSeconds(600));
  EXPECT_EQ(r.noticesHaving("The ID cut after "), 3);
}

// Every first line empty, the QSO picks again and again, each pick a header:
// the headers too leave the ID its time.
TEST(IdRule, AQsoOfEmptyFilesEndsBeforeAHeaderThatKeepsTheIdAway) {
  RuleSession r(3);
  setIdLimit(r.s.st.idRule, 2);
  for (auto& [name, bytes] : r.s.files.files) {
    if (name != "IDERDAT.DAT") bytes = "\r\nSECOND LINE\r\n";
  }
  ASSERT_EQ(r.runFromMenuA(), 0);
  EXPECT_GE(r.noticesHaving("The QSO ends before another header: the ID is due (at most 2 minutes"), 1);
  EXPECT_LE(r.longestBetweenIds(), periodsOfSeconds(120));
}

// Files of the kind shipped: nothing cut, nothing said, the ID at its cadence
// of 300 bursts, not sooner.
TEST(IdRule, TypicalFilesAreUntouched) {
  RuleSession r(4);
  ASSERT_EQ(r.runFromMenuA(), 0);
  for (const Keyed& k : r.keyed) EXPECT_FALSE(k.cut) << k.kind;
  EXPECT_EQ(r.noticesHaving("cut after"), 0);
  for (const TranscriptLine& l : r.lines) {
    if (l.text == "AB  -  TIME") {
      EXPECT_EQ(l.idCount, 300);
    }
  }
}

}  // namespace
}  // namespace cw::test
