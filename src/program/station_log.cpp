// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/json_text.h"
#include "platform/process/signals.h"

namespace cw {

std::optional<LogFormat> logFormatNamed(std::string_view name) {
  if (name == "text") return LogFormat::Text;
  if (name == "json") return LogFormat::Json;
  return std::nullopt;
}

std::time_t roundedNow(double ahead) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const auto ns = static_cast<std::int64_t>(ts.tv_nsec) + static_cast<std::int64_t>(ahead * 1e9);
  return ts.tv_sec + static_cast<std::time_t>((ns + 500000000) / 1000000000);
}

StationLog::~StationLog() {
  if (fd >= 0) ::close(fd);
}

namespace {

std::string cannotOpen(const std::string& path, int err) {
  return "cannot open the log file " + path + ": " + std::strerror(err);
}

// True when the regular file at `path` holds bytes and its last one is no line end.
bool endsWithoutLineEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;  // write-only for us: taken as ended
  struct stat st {};
  char last = '\n';
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  }
  ::close(fd);
  return last != '\n';
}

// Text for one line of the text format: a control code would break the line.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

}  // namespace

std::string openStationLog(StationLog& log, const std::string& path, LogFormat format) {
  // Not blocking: a FIFO without a reader is refused at once rather than
  // holding the start (and every signal) for ever.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return cannotOpen(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return cannotOpen(path, err);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return cannotOpen(path, EISDIR);
  }
  // A regular file is written as files are; anything else (a pipe to a
  // reader, a device) keeps its writes from waiting on a reader that stalls.
  if (S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (log.fd >= 0) ::close(log.fd);
  log.fd = fd;
  log.path = path;
  log.format = format;
  log.failed = false;
  log.startsLine = S_ISREG(st.st_mode) && endsWithoutLineEnd(path);
  return {};
}

std::string isoLocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string s = buf;
  // strftime gives +0100; ISO 8601's extended form, as the date and time are, is +01:00.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

std::string logLine(const LogRecord& r, std::time_t at, LogFormat format) {
  if (format == LogFormat::Json) {
    std::string line = "{\"time\":" + jsonString(isoLocalTime(at)) + ",\"kind\":" + jsonString(r.kind) +
                       ",\"text\":" + jsonString(r.text);
    if (r.cut) line += ",\"cut\":true";
    return line + "}\n";
  }
  std::string line = isoLocalTime(at) + " " + oneLine(r.kind);
  if (!r.text.empty()) line += " " + oneLine(r.text);
  if (r.cut) line += " (cut)";
  return line + "\n";
}

namespace {

// Why the path no longer names the file open: "removed", "replaced", or "".
std::string pathMoved(const StationLog& log) {
  struct stat open {}, named {};
  if (::fstat(log.fd, &open) != 0) return {};
  if (::stat(log.path.c_str(), &named) != 0) return errno == ENOENT || errno == ENOTDIR ? "removed" : "";
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino ? "" : "replaced";
}

// Opens the path again, `why` the reason the new file's first record gives;
// that record is owed until the next record is written.
std::string reopen(StationLog& log, const std::string& why) {
  const std::string path = log.path;
  if (const std::string problem = openStationLog(log, path, log.format); !problem.empty()) {
    log.failed = true;
    log.problem = "cannot open the log file " + path + " again (" + why + "): " + problem.substr(problem.rfind(": ") + 2) +
                  "; logging stopped";
    return log.problem;
  }
  log.reopened = why;
  return {};
}

}  // namespace

namespace {

// Writes `lines` (whole records, or none), after what is owed: a line end the
// file lacks, the record that says it was opened again. Whole or not at all.
std::string writeWhole(StationLog& log, const std::string& lines) {
  std::string line = log.startsLine ? "\n" : "";
  if (!log.reopened.empty()) {
    line += logLine({kNoticeKind, "log file " + log.path + " opened again (" + log.reopened + ")", false}, log.now(0), log.format);
  }
  line += lines;
  struct stat st {};
  const off_t before = ::fstat(log.fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
  std::size_t done = 0;
  int err = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(log.fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (done == line.size()) {
    log.startsLine = false;
    log.reopened.clear();
    return {};
  }
  // Whole or not at all: the part that went in (a full disk takes what fits)
  // is taken back, so that no half record stands in the log.
  if (before >= 0 && done > 0) {
    [[maybe_unused]] const int ignored = ::ftruncate(log.fd, before);
  }
  log.failed = true;
  log.problem = "cannot write the log file " + log.path + ": " + std::strerror(err) + "; logging stopped";
  return log.problem;
}

}  // namespace

namespace {

std::string writeStamped(StationLog& log, const LogRecord& r, std::time_t at) {
  if (log.fd < 0 || log.failed) return {};
  if (takeReopenSignal()) {
    if (std::string problem = reopen(log, "SIGUSR1"); !problem.empty()) return problem;
  } else if (const std::string moved = pathMoved(log); !moved.empty()) {
    if (std::string problem = reopen(log, "the file was " + moved); !problem.empty()) return problem;
  }
  return writeWhole(log, logLine(r, at, log.format));
}

// Writes the held records heard by now; with `runEnded` all of them, those not
// yet heard cut where the run ended, stamped `endedAt`.
std::string writeHeld(StationLog& log, bool runEnded = false, std::time_t endedAt = 0) {
  const double now = log.steadyNow();
  std::string problem;
  while (!log.held.empty() && (runEnded || log.held.front().heardAt <= now)) {
    StationLog::Held h = std::move(log.held.front());
    log.held.pop_front();
    if (h.heardAt > now) {
      h.record.cut = true;
      h.at = endedAt;
    }
    if (std::string p = writeStamped(log, h.record, h.at); problem.empty()) problem = std::move(p);
  }
  return problem;
}

}  // namespace

double StationLog::steadySeconds() {
  // The steady clock's own count, which the loop's timers read too.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string writeLogRecord(StationLog& log, const LogRecord& r) {
  if (log.fd < 0 || log.failed) return {};
  std::string problem = writeHeld(log);
  if (log.holdUntilHeard && r.heardIn > 0) {
    // Behind those heard no later than it: the file keeps the order of its times.
    const double heardAt = log.steadyNow() + r.heardIn;
    auto at = log.held.end();
    while (at != log.held.begin() && std::prev(at)->heardAt > heardAt) --at;
    log.held.insert(at, {r, log.now(r.heardIn), heardAt});
    return problem;
  }
  std::string p = writeStamped(log, r, log.now(r.heardIn));
  return problem.empty() ? p : problem;
}

std::optional<double> nextHeard(const StationLog& log) {
  if (log.held.empty()) return std::nullopt;
  return log.held.front().heardAt;
}

std::string serviceLog(StationLog& log) {
  if (std::string problem = writeHeld(log); !problem.empty()) return problem;
  if (!takeReopenSignal() || log.fd < 0 || log.failed) return {};
  if (std::string problem = reopen(log, "SIGUSR1"); !problem.empty()) return problem;
  // Said in the new file at once, so that the rotation is seen to have taken.
  return writeWhole(log, "");
}

std::function<void(const LogRecord&)> logSink(StationLog& log, Notices& notices) {
  return [&log, &notices](const LogRecord& r) {
    const std::string problem = writeLogRecord(log, r);
    if (!problem.empty()) postNotice(notices, problem);
  };
}

void logStart(Station& st, const std::string& what) {
  if (st.records.log) st.records.log({"START", "cwstation " CWSTATION_VERSION ", " + what, false});
}

int logStop(Station& st, StationLog& log, const std::string& why, int status) {
  showNotices(st.platform);
  const std::string problem = writeHeld(log, true, log.now(0));
  if (!problem.empty()) postNotice(st.platform.ports.notices, problem);
  if (st.records.log) st.records.log({"STOP", why + ", exit status " + std::to_string(status), false});
  // A log that failed at the end is said too.
  showNotices(st.platform);
  return log.failed && status == 0 ? 1 : status;
}

std::string stopReason(int quitSignal, const std::string& otherwise) {
  switch (quitSignal) {
    case 0: return otherwise;
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return signalName(quitSignal);
  }
}

}  // namespace cw
