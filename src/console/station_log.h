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
// ends with status 1.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notices.h"
#include "platform/platform.h"

namespace cw {

enum class LogFormat { Text, Json };

// "text" or "json"; nothing for any other name.
std::optional<LogFormat> logFormatNamed(std::string_view name);

// Now, in whole seconds rounded as the screen's time stamps round them.
std::time_t roundedNow();

struct StationLog {
  StationLog() = default;
  ~StationLog();
  StationLog(const StationLog&) = delete;
  StationLog& operator=(const StationLog&) = delete;

  int fd = -1;
  std::string path;
  LogFormat format = LogFormat::Text;
  std::function<std::time_t()> now = roundedNow;  // stamps the records
  bool startsLine = false;  // the file did not end in a line end
  bool failed = false;      // a record was lost; none is tried after it
  std::string problem;      // why, as the notice said it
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
// first time a record cannot be written, one line saying so.
std::string writeLogRecord(StationLog& log, const LogRecord& record);

// The platform's record sink: a log that stops taking records is said once as
// a machine notice.
std::function<void(const LogRecord&)> logSink(StationLog& log, Notices& notices);

// The START record of a run: the program's version and what runs.
void logStart(Platform& io, const std::string& what);
// The STOP record (why, the exit status), then the notices still pending are
// shown. Returns the exit status, 1 in place of 0 when the log lost records.
int logStop(Platform& io, const StationLog& log, const std::string& why, int status);

// Why a run ended, for the STOP record: the quit signal caught (0 for none),
// else `otherwise`.
std::string stopReason(int quitSignal, const std::string& otherwise);

}  // namespace cw
