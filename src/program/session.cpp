// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/session.h"

#include <cstdio>

#include "program/machine.h"

namespace cw {

std::string Session::openLog() {
  if (options.logPath.empty()) return {};
  return openStationLog(log, options.logPath, options.logFormat);
}

namespace {
// A recording's reader (a FIFO's) that takes nothing for this long while the
// station runs in real time is given up: the station goes on without it.
constexpr std::chrono::milliseconds kReaderStallLimit{5000};
}  // namespace

void Session::openRecording(RecordingFacts facts) {
  if (options.recordPath.empty()) return;
  facts.counting = &counts;
  RecordingSettings settings = recordingSettings(options, facts);
  // A render has all the time it needs: it waits for its reader.
  if (options.offlineSeconds <= 0) settings.stallLimit = kReaderStallLimit;
  recorder.emplace(options.recordPath, settings);
}

std::function<void(const LogRecord&)> Session::records(Notices& notices) {
  return countingSink(counts, log.fd >= 0 ? logSink(log, notices) : nullptr);
}

void Session::start(Station& st, const std::string& how) {
  if (log.fd >= 0) logStart(st, how);
}

int Session::stop(Station& st, const std::string& why, int status) {
  if (recorder && recorder->failed()) status = 1;
  return logStop(st, log, why, status);
}

void Session::sayAfter() const {
  if (recorder && recorder->failed()) recordingStopped(options.recordPath);
}

}  // namespace cw
