// SPDX-License-Identifier: GPL-3.0-or-later
// The station's transmissions and machine notices as the records of its log:
// one record for each ID and each QSO, with the text keyed as the screen
// echoes it, marked cut when a signal or a hot key cut it short.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "program/offline.h"
#include "console/unattended.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

struct Logged {
  Logged() {
    for (const char* g : {"B", "C"}) {
      for (int n = 1; n <= 5; ++n) {
        s.files.files[std::string("1") + g + "-" + std::to_string(n)] =
            std::string("QSO ") + g + std::to_string(n) + " K\r\nNEVER KEYED\r\n";
      }
    }
    s.st.records.log = [this](const LogRecord& r) { records.push_back(r); };
    s.st.records.transcriptLine = [this](std::string_view l) { lines.emplace_back(l); };
    s.logHandovers();
  }
  // Delivers `sig` at the first handover where `when` holds.
  void signalWhen(int sig, std::function<bool()> when) {
    s.handovers.onHandover = [this, sig, when](std::size_t) {
      if (!sent && when()) {
        s.terminal.signal(s.clock.now(), sig);
        sent = true;
      }
    };
  }
  std::string keyedSoFar() const { return s.st.records.transmissionText ? *s.st.records.transmissionText : "<none>"; }
  SimSession s;
  std::vector<LogRecord> records;
  std::vector<std::string> lines;
  bool sent = false;
};

std::string show(const std::vector<LogRecord>& rs) {
  std::string out;
  for (const auto& r : rs) out += r.kind + "|" + r.text + (r.cut ? "|cut" : "") + "\n";
  return out;
}

TEST(LogRecords, EachTransmissionIsOneRecordOfItsKindWithTheTextKeyed) {
  Logged l;
  l.s.clock.setLimit(stationPeriods(420));
  EXPECT_TRUE(runOffline(l.s.st, "DE TEST", {}));
  // ID, the first QSO (group B from 1B-5), ID, the second (group C), ID, ...
  ASSERT_GE(l.records.size(), 5u) << show(l.records);
  EXPECT_EQ(show({l.records.begin(), l.records.begin() + 5}),
            "ID|DE TEST\nQSO13|QSO B5 K\nID|DE TEST\nQSO20|QSO C3 K\nID|DE TEST\n");
  // Only the render's end may cut one, the last.
  for (std::size_t i = 0; i + 1 < l.records.size(); ++i) EXPECT_FALSE(l.records[i].cut) << show(l.records);
  // The screen's lines, and so the standard output's transcript, stay as they were.
  ASSERT_GE(l.lines.size(), 6u);
  EXPECT_EQ(l.lines[2], "13 WPM QSO");
  EXPECT_EQ(l.lines[4].substr(0, 13), "QSO B5 K  -  ");
}

TEST(LogRecords, ASignalCutsTheTransmissionWhereItsEchoStands) {
  const struct {
    const char* name;
    std::function<bool(const Logged&)> when;
    const char* record;  // the last record
  } cases[] = {
      {"inside the ID", [](const Logged& l) { return l.keyedSoFar() == "DE T"; }, "ID|DE T|cut\n"},
      {"inside a QSO header", [](const Logged& l) { return l.s.st.records.transcriptPending == "13 WP"; }, "QSO13||cut\n"},
      {"inside a QSO text", [](const Logged& l) { return l.keyedSoFar() == "QSO B"; }, "QSO13|QSO B|cut\n"},
  };
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
      Logged l;
      l.signalWhen(sig, [&] { return c.when(l); });
      l.s.clock.setLimit(stationPeriods(400));
      EXPECT_EQ(runUnattended(l.s.st, "DE TEST"), 0);
      ASSERT_TRUE(l.sent);
      ASSERT_FALSE(l.records.empty());
      EXPECT_EQ(show({l.records.back()}), c.record) << show(l.records);
    }
  }
}

TEST(LogRecords, AHotKeyCutsTheIdOfTheInteractiveRunMode) {
  Logged l;
  l.s.files.files["IDERDAT.DAT"] = "\"DE TEST\"\r\n";
  l.s.terminal.type(ticks(100), key('A'));
  bool pressed = false;
  l.s.handovers.onHandover = [&](std::size_t) {
    if (!pressed && l.keyedSoFar() == "DE") {
      l.s.terminal.type(l.s.clock.now(), fkey(2));
      pressed = true;
    }
  };
  EXPECT_EQ(l.s.run(), -1);  // back at the menu, waiting
  EXPECT_EQ(show(l.records), "ID|DE|cut\n");
  EXPECT_EQ(l.s.row(5), "                               Program Menu");
}

// With the schedule written ahead of what is heard, a transmission that the
// program's end cuts (F10, a quit signal: silent at once, where it is heard)
// ends now; one that F2 cuts ends where the schedule stood, heard that much later.
TEST(LogRecords, ACutTransmissionEndsWhereItsCutIsHeard) {
  const struct {
    const char* name;
    bool signal;  // SIGTERM in the beacon's run mode, else a key in the interactive one
    int key;      // the function key
    bool heardNow;
  } cases[] = {
      {"SIGTERM", true, 0, true},
      {"F10", false, 10, true},
      {"F2", false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Logged l;
    l.s.clock.ahead = {stationPeriods(0.2), stationPeriods(0.5)};
    l.s.files.files["IDERDAT.DAT"] = "\"DE TEST\"\r\n";
    l.s.handovers.onHandover = [&](std::size_t) {
      if (l.sent || l.keyedSoFar() != "DE T") return;
      if (c.signal) l.s.terminal.signal(l.s.clock.now(), SIGTERM);
      else l.s.terminal.type(l.s.clock.now(), fkey(c.key));
      l.sent = true;
    };
    if (c.signal) {
      l.s.clock.setLimit(stationPeriods(400));
      EXPECT_EQ(runUnattended(l.s.st, "DE TEST"), 0);
    } else {
      l.s.terminal.type(ticks(100), key('A'));
      l.s.run();
    }
    ASSERT_TRUE(l.sent);
    ASSERT_FALSE(l.records.empty());
    const LogRecord& last = l.records.back();
    EXPECT_EQ(show({last}), "ID|DE T|cut\n");
    if (c.heardNow) {
      EXPECT_EQ(last.heardIn, 0.0);
    } else {
      EXPECT_GT(last.heardIn, 0.1);
    }
  }
}

TEST(LogRecords, EveryMachineNoticeIsAnEventAsItIsShown) {
  Logged l;
  postNotice(l.s.notices, "Sound device lost");
  postNotice(l.s.notices, "PTT: rig not answering");
  EXPECT_TRUE(l.records.empty());  // not before it is shown
  l.s.platform.loop.step();
  EXPECT_EQ(show(l.records), "NOTICE|Sound device lost\nNOTICE|PTT: rig not answering\n");
  EXPECT_EQ(l.s.terminal.notices, (std::vector<std::string>{"Sound device lost", "PTT: rig not answering"}));
}

}  // namespace
}  // namespace cw::test
