// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "program/station_log.h"
#include "platform/process/signals.h"
#include "support/disk.h"

#include <poll.h>
#include <csignal>
#include <cstdio>

namespace cw {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// A zone with summer time, written out so that no zone database is needed.
struct Zone {
  explicit Zone(const char* tz) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    if (had) saved = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~Zone() {
    if (had) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  bool had = false;
  std::string saved;
};
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

constexpr std::time_t kAutumnChange = 1792890000;  // 2026-10-25 01:00:00 UTC, 03:00 CEST -> 02:00 CET

TEST(StationLog, LocalTimeCarriesTheOffsetInForceThen) {
  Zone z(kCentralEurope);
  const struct { std::time_t t; const char* text; } cases[] = {
      // The hour that repeats in the autumn: the offset tells the two apart.
      {kAutumnChange - 1800, "2026-10-25T02:30:00+02:00"},
      {kAutumnChange + 1800, "2026-10-25T02:30:00+01:00"},
      {1798671649, "2026-12-31T00:00:49+01:00"},  // winter
      {1782864049, "2026-07-01T02:00:49+02:00"},              // summer
  };
  for (const auto& c : cases) EXPECT_EQ(isoLocalTime(c.t), c.text) << c.t;
  Zone utc("UTC0");
  EXPECT_EQ(isoLocalTime(0), "1970-01-01T00:00:00+00:00");
}

TEST(StationLog, RecordsAsLinesOfEitherFormat) {
  Zone z(kCentralEurope);
  const std::time_t at = 1798701649;  // 2026-12-31T08:20:49+01:00
  const struct { LogRecord r; const char* text; const char* json; } cases[] = {
      {{"ID", "VVV DE TEST", false}, "2026-12-31T08:20:49+01:00 ID VVV DE TEST\n",
       "{\"time\":\"2026-12-31T08:20:49+01:00\",\"kind\":\"ID\",\"text\":\"VVV DE TEST\"}\n"},
      {{"QSO13", "CQ DE LA1 K", true}, "2026-12-31T08:20:49+01:00 QSO13 CQ DE LA1 K (cut)\n",
       "{\"time\":\"2026-12-31T08:20:49+01:00\",\"kind\":\"QSO13\",\"text\":\"CQ DE LA1 K\",\"cut\":true}\n"},
      {{"QSO20", "", false}, "2026-12-31T08:20:49+01:00 QSO20\n",
       "{\"time\":\"2026-12-31T08:20:49+01:00\",\"kind\":\"QSO20\",\"text\":\"\"}\n"},
      // Quotes and backslashes are data; a control code never breaks a line.
      {{"NOTICE", "say \"hi\" \\ a\tb\nc", false}, "2026-12-31T08:20:49+01:00 NOTICE say \"hi\" \\ a?b?c\n",
       "{\"time\":\"2026-12-31T08:20:49+01:00\",\"kind\":\"NOTICE\",\"text\":\"say \\\"hi\\\" \\\\ a\\u0009b\\u000ac\"}\n"},
      {{"ID", "\xE2\x97\x99 \xC3\xBC", false}, "2026-12-31T08:20:49+01:00 ID \xE2\x97\x99 \xC3\xBC\n",
       "{\"time\":\"2026-12-31T08:20:49+01:00\",\"kind\":\"ID\",\"text\":\"\xE2\x97\x99 \xC3\xBC\"}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logLine(c.r, at, LogFormat::Text), c.text);
    EXPECT_EQ(logLine(c.r, at, LogFormat::Json), c.json);
  }
}

TEST(StationLog, FormatsByName) {
  EXPECT_EQ(logFormatNamed("text"), LogFormat::Text);
  EXPECT_EQ(logFormatNamed("json"), LogFormat::Json);
  for (const char* bad : {"", "JSON", "csv", "text "}) EXPECT_FALSE(logFormatNamed(bad)) << bad;
}

std::string lineAt(std::time_t t, const char* kind, const char* text) {
  return logLine({kind, text, false}, t, LogFormat::Text);
}

TEST(StationLog, CreatedThenAppendedAcrossRunsNeverTruncated) {
  Zone z("UTC0");
  TempDir d;
  const std::string path = d / "station.log";
  for (std::time_t t : {std::time_t{100}, std::time_t{200}}) {
    StationLog log;
    log.now = [t](double) { return t; };
    ASSERT_EQ(openStationLog(log, path, LogFormat::Text), "");
    EXPECT_EQ(writeLogRecord(log, {"ID", "DE TEST", false}), "");
  }
  EXPECT_EQ(readFile(path), lineAt(100, "ID", "DE TEST") + lineAt(200, "ID", "DE TEST"));
}

TEST(StationLog, ARunOnALogCutInMidLineStartsOnANewLine) {
  Zone z("UTC0");
  TempDir d;
  const std::string path = d / "station.log";
  const std::string half = "1970-01-01T00:01:40+00:00 QSO13 CQ CQ";
  writeFile(path, half);
  StationLog log;
  log.now = [](double) { return std::time_t{300}; };
  ASSERT_EQ(openStationLog(log, path, LogFormat::Text), "");
  writeLogRecord(log, {"START", "x", false});
  writeLogRecord(log, {"ID", "DE TEST", false});
  // One line end before the first record only; the half line is left as it was.
  EXPECT_EQ(readFile(path), half + "\n" + lineAt(300, "START", "x") + lineAt(300, "ID", "DE TEST"));
}

TEST(StationLog, ARecordThatDoesNotFitIsTakenBackAndTheLogStopsOnce) {
  Zone z("UTC0");
  TempDir d;
  const std::string path = d / "station.log";
  StationLog log;
  log.now = [](double) { return std::time_t{100}; };
  ASSERT_EQ(openStationLog(log, path, LogFormat::Text), "");
  ASSERT_EQ(writeLogRecord(log, {"ID", "DE TEST", false}), "");
  const std::string before = readFile(path);
  {
    // Room for part of the next record only, as on a disk about to fill.
    test::FileSizeLimit limit(before.size() + 10);
    const std::string problem = writeLogRecord(log, {"QSO13", std::string(200, 'E'), false});
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
    EXPECT_TRUE(log.failed);
  }
  EXPECT_EQ(readFile(path), before);  // no half record
  // Reported once; nothing is tried after it, even with room again.
  EXPECT_EQ(writeLogRecord(log, {"ID", "DE TEST", false}), "");
  EXPECT_EQ(readFile(path), before);
}

TEST(StationLog, FilesThatCannotBeALogAreRefusedAtOnce) {
  const test::Deadline deadline(20);
  TempDir d;
  ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
  ::mkdir((d / "dir").c_str(), 0755);
  const struct { std::string path; const char* why; } cases[] = {
      {d / "fifo", "No such device or address"},  // no reader: never waited for
      {d / "dir", "Is a directory"},
      {d / "missing/x.log", "No such file or directory"},
  };
  for (const auto& c : cases) {
    StationLog log;
    const std::string problem = openStationLog(log, c.path, LogFormat::Text);
    EXPECT_EQ(problem, "cannot open the log file " + c.path + ": " + c.why);
    EXPECT_LT(log.fd, 0);
  }
}

// A station on a machine that does nothing, whose records go to `log`.
struct LoggedStation {
  explicit LoggedStation(StationLog& log) { st.records.log = logSink(log, notices); }
  struct NoClock : Clock, TimeOfDay {
    Periods now() override { return 0; }
    void waitUntil(Periods) override {}
    void waitForInput() override {}
    std::int64_t hundredthsOfDay() override { return 0; }
  } clock;
  struct Shown : Terminal {
    void show(const Screen&) override {}
    void notice(std::string_view l) override { lines.emplace_back(l); }
    void readKeys(std::vector<std::string>&) override {}
    void beep() override {}
    int quitSignal() override { return 0; }
    std::vector<std::string> lines;
  } terminal;
  struct NoFiles : FileStore {
    std::unique_ptr<ByteReader> openRead(const std::string&) override { return nullptr; }
    std::string replace(const std::string&, std::string_view) override { return "no"; }
    std::string remove(const std::string&) override { return "no"; }
    bool names(const std::string&) override { return false; }
  } files;
  Notices notices;
  Platform platform{clock, clock, terminal, files, notices};
  Station st{platform};
};

TEST(StationLog, TheEndOfARunSaysWhyAndALostLogMakesItsStatus) {
  Zone z("UTC0");
  for (const bool lost : {false, true}) {
    TempDir d;
    StationLog log;
    log.now = [](double) { return std::time_t{0}; };
    ASSERT_EQ(openStationLog(log, lost ? "/dev/full" : d / "x.log", LogFormat::Text), "");
    LoggedStation s(log);
    Station& st = s.st;
    auto& terminal = s.terminal;
    logStart(st, "beacon");
    EXPECT_EQ(logStop(st, log, stopReason(SIGTERM, "stopped"), 0), lost ? 1 : 0);
    if (lost) {
      // Said once, as a machine notice, whatever was tried after it.
      ASSERT_EQ(terminal.lines.size(), 1u);
      EXPECT_EQ(terminal.lines[0], "cannot write the log file /dev/full: No space left on device; logging stopped");
    } else {
      EXPECT_TRUE(terminal.lines.empty());
      EXPECT_EQ(readFile(d / "x.log"), lineAt(0, "START", "cwstation " CWSTATION_VERSION ", beacon") +
                                           lineAt(0, "STOP", "SIGTERM, exit status 0"));
    }
  }
}

// A record is stamped with the time its end is heard, up to a batch ahead of
// now: it waits until then, so that what is stamped earlier (a notice, the
// STOP) comes first; the run's end writes the ones it silenced, cut.
TEST(StationLog, TheFileKeepsTheOrderOfItsTimesTheStopLast) {
  Zone z("UTC0");
  struct Step {
    double at;              // seconds of the test's clock
    const char* kind;       // a record handed over then, "beat", or "STOP" (the run's end)
    double heardIn = 0;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string file;
  } cases[] = {
      {"a notice while an ID is still to be heard",
       {{100.0, "ID", 0.6}, {100.2, "NOTICE"}, {100.7, "beat"}, {101.2, "STOP"}},
       lineAt(100, "NOTICE", "N") + lineAt(101, "ID", "T") + lineAt(101, "STOP", "SIGTERM, exit status 0")},
      {"the end silences an ID before it is heard",
       {{100.0, "ID", 0.6}, {100.3, "STOP"}},
       logLine({"ID", "T", true}, 100, LogFormat::Text) + lineAt(100, "STOP", "SIGTERM, exit status 0")},
      {"an ID heard before the end",
       {{100.0, "ID", 0.6}, {101.0, "STOP"}},
       lineAt(101, "ID", "T") + lineAt(101, "STOP", "SIGTERM, exit status 0")},
      {"two ahead, then one heard at once",
       {{100.0, "QSO13", 0.7}, {100.1, "ID", 0.2}, {100.2, "NOTICE"}, {100.4, "beat"}, {100.8, "beat"}},
       lineAt(100, "NOTICE", "N") + lineAt(100, "ID", "T") + lineAt(101, "QSO13", "T")},
  };
  for (const auto& c : cases) {
    TempDir d;
    StationLog log;
    double t = 0;
    log.now = [&t](double ahead) { return static_cast<std::time_t>(std::llround(t + ahead)); };
    log.steadyNow = [&t] { return t; };
    ASSERT_EQ(openStationLog(log, d / "x.log", LogFormat::Text), "");
    LoggedStation s(log);
    for (const Step& step : c.steps) {
      t = step.at;
      const std::string kind = step.kind;
      if (kind == "beat") {
        EXPECT_EQ(serviceLog(log), "");
      } else if (kind == "STOP") {
        EXPECT_EQ(logStop(s.st, log, "SIGTERM", 0), 0);
      } else {
        s.st.records.log({kind, kind == "NOTICE" ? "N" : "T", false, step.heardIn});
      }
    }
    EXPECT_EQ(readFile(d / "x.log"), c.file) << c.name;
  }
}

// A render's records are stamped in station time and written as they come.
TEST(StationLog, WithoutHoldingEveryRecordIsWrittenAsItComes) {
  Zone z("UTC0");
  TempDir d;
  StationLog log;
  log.holdUntilHeard = false;
  log.now = [](double) { return std::time_t{5}; };
  ASSERT_EQ(openStationLog(log, d / "x.log", LogFormat::Text), "");
  EXPECT_EQ(writeLogRecord(log, {"ID", "T", false, 0.6}), "");
  EXPECT_EQ(readFile(d / "x.log"), lineAt(5, "ID", "T"));
}

// Log rotation renames or removes the file, or puts a link in its place: the
// records that follow go to the file the path names now, the first saying so.
TEST(StationLog, FollowsItsPathWhenTheFileIsMovedRemovedOrReplaced) {
  Zone z("UTC0");
  const struct {
    const char* what;
    void (*change)(const TempDir& d);  // done to d/station.log
    const char* why;
    const char* oldFile;  // where the first record stays, "" when gone
  } cases[] = {
      {"removed", [](const TempDir& d) { ::unlink((d / "station.log").c_str()); }, "the file was removed", ""},
      {"renamed", [](const TempDir& d) { ::rename((d / "station.log").c_str(), (d / "station.log.1").c_str()); },
       "the file was removed", "station.log.1"},
      {"a link in its place",
       [](const TempDir& d) {
         ::rename((d / "station.log").c_str(), (d / "station.log.1").c_str());
         writeFile(d / "elsewhere.log", "");
         ::symlink((d / "elsewhere.log").c_str(), (d / "station.log").c_str());
       },
       "the file was replaced", "station.log.1"},
      {"a new file in its place",
       [](const TempDir& d) {
         ::rename((d / "station.log").c_str(), (d / "station.log.1").c_str());
         writeFile(d / "station.log", "");
       },
       "the file was replaced", "station.log.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string path = d / "station.log";
    StationLog log;
    log.now = [](double) { return std::time_t{100}; };
    ASSERT_EQ(openStationLog(log, path, LogFormat::Text), "");
    ASSERT_EQ(writeLogRecord(log, {"ID", "FIRST", false}), "");
    c.change(d);
    ASSERT_EQ(writeLogRecord(log, {"ID", "SECOND", false}), "");
    ASSERT_EQ(writeLogRecord(log, {"ID", "THIRD", false}), "");
    const std::string notice = "log file " + path + " opened again (" + c.why + ")";
    EXPECT_EQ(readFile(path), lineAt(100, "NOTICE", notice.c_str()) + lineAt(100, "ID", "SECOND") +
                                  lineAt(100, "ID", "THIRD"));
    if (*c.oldFile) {
      EXPECT_EQ(readFile(d / c.oldFile), lineAt(100, "ID", "FIRST"));
    }
    EXPECT_FALSE(log.failed);
  }
}

// logrotate's postrotate sends SIGUSR1: the path is opened again at once, not
// at the next record, and the new file says so.
TEST(StationLog, SigusrOneOpensThePathAgainAtOnce) {
  Zone z("UTC0");
  TempDir d;
  const std::string path = d / "station.log";
  SignalPipe signals;
  StationLog log;
  log.now = [](double) { return std::time_t{100}; };
  ASSERT_EQ(openStationLog(log, path, LogFormat::Text), "");
  ASSERT_EQ(writeLogRecord(log, {"ID", "FIRST", false}), "");
  EXPECT_EQ(serviceLog(log), "");  // not asked: nothing happens
  ASSERT_EQ(::rename(path.c_str(), (d / "station.log.1").c_str()), 0);
  ASSERT_EQ(::raise(SIGUSR1), 0);
  // The signal wakes the program's waits, and is no signal to end it.
  pollfd p{signals.readFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  EXPECT_EQ(signals.quitSignal(), 0);
  EXPECT_EQ(serviceLog(log), "");
  EXPECT_EQ(readFile(path), lineAt(100, "NOTICE", ("log file " + path + " opened again (SIGUSR1)").c_str()));
  ASSERT_EQ(writeLogRecord(log, {"ID", "SECOND", false}), "");
  EXPECT_EQ(readFile(d / "station.log.1"), lineAt(100, "ID", "FIRST"));
  EXPECT_EQ(readFile(path), lineAt(100, "NOTICE", ("log file " + path + " opened again (SIGUSR1)").c_str()) +
                                lineAt(100, "ID", "SECOND"));
}

TEST(StationLog, APathThatCannotBeOpenedAgainStopsTheLogOnce) {
  Zone z("UTC0");
  TempDir d;
  ::mkdir((d / "logs").c_str(), 0755);
  const std::string path = d / "logs/station.log";
  StationLog log;
  log.now = [](double) { return std::time_t{100}; };
  ASSERT_EQ(openStationLog(log, path, LogFormat::Text), "");
  ASSERT_EQ(writeLogRecord(log, {"ID", "FIRST", false}), "");
  ::unlink(path.c_str());
  ::rmdir((d / "logs").c_str());
  EXPECT_EQ(writeLogRecord(log, {"ID", "SECOND", false}),
            "cannot open the log file " + path + " again (the file was removed): No such file or directory; logging stopped");
  EXPECT_TRUE(log.failed);
  EXPECT_EQ(writeLogRecord(log, {"ID", "THIRD", false}), "");
}

}  // namespace
}  // namespace cw
