// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's log (--log FILE), made for audits: one record a line for each
// transmission and each event, stamped with the local time and its UTC offset
// at that moment, so that the hour an autumn clock change repeats still reads
// in order.
//
// The policy for the file: it is appended to, created when missing, never
// truncated; each record is written whole or not at all (a write that stops
// part way is taken back); a run that finds the file not ending in a line end
// starts on a new line; a record that cannot be written stops the log, which
// is said once as a machine notice, while the station goes on, and the run then
// ends with status 1. A log rotated, removed or replaced by a link while the
// station runs is followed: the path is opened again when it no longer names
// the file open (looked at before each record), and at once on SIGUSR1, as
// logrotate's postrotate asks; the new file's first record says so.
//
// The file is in the order of its times, the STOP last: a record is stamped
// with the time its end is heard, which the schedule may stand ahead of, so a
// record not yet heard waits until it is, while those stamped earlier (a
// notice, the STOP) are written before it. One that the end of the run
// silenced before it was heard is written at the STOP, cut, stamped then.
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notices.h"
#include "station/station.h"

namespace cw {

enum class LogFormat { Text, Json };

// "text" or "json"; nothing for any other name.
std::optional<LogFormat> logFormatNamed(std::string_view name);

// Now and `ahead` seconds, in whole seconds rounded as the screen's time stamps
// round them.
std::time_t roundedNow(double ahead = 0);

struct StationLog {
  StationLog() = default;
  ~StationLog();
  StationLog(const StationLog&) = delete;
  StationLog& operator=(const StationLog&) = delete;

  int fd = -1;
  std::string path;
  LogFormat format = LogFormat::Text;
  // Stamps the records: the time `heardIn` seconds from now.
  std::function<std::time_t(double heardIn)> now = roundedNow;
  bool startsLine = false;  // the file did not end in a line end
  std::string reopened;     // why the path was opened again, until a record says so
  bool failed = false;      // a record was lost; none is tried after it
  std::string problem;      // why, as the notice said it

  // Records whose end is not heard yet, in the order of their times. A
  // render stamps its records in station time and writes them as they come.
  bool holdUntilHeard = true;
  std::function<double()> steadyNow = steadySeconds;  // seconds, for when each is heard
  struct Held {
    LogRecord record;
    std::time_t at = 0;  // its stamp
    double heardAt = 0;  // steadyNow() then
  };
  std::deque<Held> held;

  static double steadySeconds();
};

// Opens `path` for appending, creating it when missing, without waiting on a
// FIFO that has no reader. "" on success, else one line saying why not.
std::string openStationLog(StationLog& log, const std::string& path, LogFormat format);

// "2026-12-31T08:20:49+01:00": local time with the UTC offset in force then.
std::string isoLocalTime(std::time_t t);

// One record as its line, line end included: "TIME KIND TEXT", with " (cut)"
// after a cut transmission's text; or one JSON object.
std::string logLine(const LogRecord& record, std::time_t at, LogFormat format);

// Writes one record. "" when written (or the log is off or already lost); the
// first time a record cannot be written, one line saying so. The path is
// opened again first when it names another file than the one open, or none.
std::string writeLogRecord(StationLog& log, const LogRecord& record);

// Writes the held records heard by now, and opens the path again when SIGUSR1
// asked for it: the records that follow go to the file the path names now.
// "" when done (or not asked), else the line that says the log stopped, as
// writeLogRecord says it.
std::string serviceLog(StationLog& log);
// When the first record held is heard, in steadyNow()'s seconds; none when
// none is held.
std::optional<double> nextHeard(const StationLog& log);

// The platform's record sink: a log that stops taking records is said once as
// a machine notice.
std::function<void(const LogRecord&)> logSink(StationLog& log, Notices& notices);

// The START record of a run: the program's version and what runs.
void logStart(Station& st, const std::string& what);
// The notices still pending are shown (and so logged), the records the end
// silenced before they were heard are written cut, then the STOP record (why,
// the exit status). Returns the exit status, 1 in place of 0 when the log lost
// records.
int logStop(Station& st, StationLog& log, const std::string& why, int status);

// Why a run ended, for the STOP record: the quit signal caught (0 for none),
// else `otherwise`.
std::string stopReason(int quitSignal, const std::string& otherwise);

}  // namespace cw
