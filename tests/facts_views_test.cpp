// SPDX-License-Identifier: GPL-3.0-or-later
// Every view of the station's facts (the status row, the service's line, the
// page, its JSON and its metrics) against the log of a whole session: what
// each says is on the air, and what each has counted, changes when the log's
// record is heard, not when the schedule, which runs ahead, reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "console/status_row.h"
#include "console/unattended.h"
#include "platform/web/web_render.h"
#include "program/web_views.h"
#include "station/facts_keeper.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

constexpr double kStartUnix = 1798934400;  // the session's moment 0

// What one view says: the transmission it calls on the air ("" for none) and
// how many of each kind it has counted (the metrics alone count).
struct Said {
  std::string onAir;
  std::map<std::string, int> counts;
  bool operator==(const Said&) const = default;
};

// The transmission kind whose label a text says is on the air.
std::string onAirIn(const std::string& text, const std::string& before = "", const std::string& after = " on the air") {
  for (const AirKindNames& k : airKinds()) {
    if (k.transmission && text.find(before + k.label + after) != std::string::npos) return k.logName;
  }
  return "";
}

std::map<std::string, int> countsIn(const std::string& metrics) {
  std::map<std::string, int> counts;
  for (const AirKindNames& k : airKinds()) {
    if (!k.transmission) continue;
    const std::string head = std::string("cwstation_transmissions_total{kind=\"") + k.logName + "\"} ";
    const auto at = metrics.find(head);
    if (at != std::string::npos) counts[k.logName] = std::stoi(metrics.substr(at + head.size()));
  }
  return counts;
}

struct Sample {
  Periods heard = 0;
  std::map<std::string, Said> views;
  std::string row;  // as shown
};

struct HeardLog {
  LogRecord record;
  Periods heard = 0;  // when its end is heard: the moment its screen line shows
};

struct FactsSession {
  SimSession s;
  FactsKeeper keeper{s.st, [this] { return kStartUnix + double(s.clock.now()) * kPeriodSeconds; }};
  RunFacts run{"1.0.0", true, kStartUnix, "2027-01-01T00:00:00+00:00"};
  std::vector<HeardLog> log;
  std::vector<Sample> samples;  // each change of any view
  bool ending = false;

  FactsSession() {
    addStationFiles(s.files, "DE TEST");
    // The schedule runs ahead of what is heard, as on a real device.
    s.clock.ahead = {periodsOfSeconds(0.2), periodsOfSeconds(0.5)};
    s.st.records.log = [this](const LogRecord& r) {
      if (!transmissionNamed(r.kind)) return;
      log.push_back({r, s.clock.now() + periodsOfSeconds(r.heardIn)});
      keeper.record(r, static_cast<std::time_t>(std::llround(kStartUnix + double(log.back().heard) * kPeriodSeconds)));
    };
    s.platform.loop.add({.name = "the views", .run = [this](const EventLoop::Why&) { each(); }, .everyStep = true});
  }
  // What the test does at every step: the facts gathered, unless it says more.
  std::function<void()> each = [this] { step(); };

  void step() {
    keeper.gather({{PttFact::None, false, true, "sim"}, "", false});
    const StationFacts& f = keeper.facts();
    // Ended once the second QSO has been heard, a little later.
    if (sentOf(f, AirKind::Qso20) == 1 && !ending) {
      s.terminal.type(s.clock.now() + ticks(20), fkey(10));
      ending = true;
    }
    const WebFacts w = webFactsOf(f, run);
    const PageExtras x{{}, false, kStartUnix + double(s.clock.now()) * kPeriodSeconds, 0};
    const std::string metrics = metricsText(w, x);
    Sample now{s.clock.now(), {}, statusRowText(f)};
    now.views["row"] = {onAirIn(statusRowText(f)), {}};
    now.views["service"] = {onAirIn(serviceLine(f)), {}};
    now.views["json"] = {onAirIn(statusJson(w, x), "\"label\":\"", "\""), {}};
    now.views["page"] = {onAirIn(pageHtml(w, x), "<td id=\"on-air\">", " since"), {}};
    now.views["metrics"] = {"", countsIn(metrics)};
    if (samples.empty() || samples.back().views != now.views || samples.back().row != now.row) {
      samples.push_back(std::move(now));
    }
  }
};

TEST(FactsViews, EveryViewSaysWhatIsOnTheAirWhenItIsHeard) {
  FactsSession t;
  t.s.terminal.type(ticks(200), "a");
  EXPECT_EQ(t.s.run(ticks(400000)), 0);
  ASSERT_EQ(t.log.size(), 4u);
  const char* kinds[] = {"ID", "QSO13", "ID", "QSO20"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t.log[i].record.kind, kinds[i]) << i;

  // The schedule stood ahead of the output as each record was made.
  for (const HeardLog& r : t.log) EXPECT_GT(r.record.heardIn, 0.1) << r.record.kind;

  std::map<std::string, int> heardSoFar{{"ID", 0}, {"QSO13", 0}, {"QSO20", 0}};
  std::size_t next = 0;  // the first sample at or after the record's moment
  for (const HeardLog& r : t.log) {
    const std::string kind = r.record.kind;
    while (next < t.samples.size() && t.samples[next].heard < r.heard) ++next;
    ASSERT_GT(next, 0u);
    ASSERT_LT(next, t.samples.size()) << kind;
    const Sample& before = t.samples[next - 1];
    const Sample& after = t.samples[next];
    EXPECT_EQ(after.heard, r.heard) << kind << ": the views change when the record is heard";
    for (const char* view : {"row", "service", "json", "page"}) {
      EXPECT_EQ(before.views.at(view).onAir, kind) << view << " just before " << kind << " is heard to its end";
      EXPECT_EQ(after.views.at(view).onAir, "") << view << " once " << kind << " is heard to its end";
    }
    EXPECT_EQ(before.views.at("metrics").counts, heardSoFar) << kind;
    // After an ID its count stands at the interval until the next burst: the
    // next ID comes after the QSO, not "in 0".
    if (kind == "ID") {
      EXPECT_EQ(after.row.rfind("ID after the QSO  ", 0), 0u) << after.row;
    }
    ++heardSoFar[kind];
    EXPECT_EQ(after.views.at("metrics").counts.at(kind), heardSoFar[kind]) << kind;
  }
  // No view says a transmission is on the air, or counts one, before the
  // screen shows it: each says a kind only between its start and its record.
  for (const Sample& sample : t.samples) {
    const HeardLog* current = nullptr;
    for (const HeardLog& r : t.log) {
      if (r.heard > sample.heard) {
        current = &r;
        break;
      }
    }
    for (const char* view : {"row", "service", "json", "page"}) {
      const std::string& said = sample.views.at(view).onAir;
      if (said.empty()) continue;
      ASSERT_NE(current, nullptr) << view;
      EXPECT_EQ(said, current->record.kind) << view << " at " << sample.heard;
    }
  }
}

// During a 13 WPM QSO the row once said "20 WPM QSO in 0" and the page "Next
// ID: after 0 bursts": now what is on the air, and what follows it.
TEST(FactsViews, DuringAQsoTheViewsSayItAndWhatFollows) {
  FactsSession t;
  std::vector<std::string> rows, nextIds, lines;
  t.each = [&] {
    t.step();
    const StationFacts& f = t.keeper.facts();
    if (f.onAir != AirKind::Qso13) return;
    rows.push_back(statusRowText(f));
    lines.push_back(serviceLine(f));
    for (const PageRow& r : webFactsOf(f, t.run).rows) {
      if (r.id == "next-id") nextIds.push_back(r.text);
    }
  };
  t.s.terminal.type(ticks(200), "a");
  EXPECT_EQ(t.s.run(ticks(400000)), 0);
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    EXPECT_EQ(row.rfind("13 WPM QSO on the air  ID in 300  20 WPM QSO in 590", 0), 0u) << row;
  }
  for (const auto& text : nextIds) EXPECT_EQ(text.rfind("in about ", 0), 0u) << text;
  for (const auto& line : lines) EXPECT_EQ(line.rfind("run mode, 13 WPM QSO on the air, next ID in about ", 0), 0u) << line;
}

}  // namespace
}  // namespace cw::test
