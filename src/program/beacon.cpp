// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/beacon.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <optional>

#include "console/unattended.h"
#include "platform/files/disk_files.h"
#include "platform/process/signals.h"
#include "platform/terminal/null_terminal.h"
#include "program/errors.h"
#include "program/offline.h"
#include "program/session.h"
#include "program/station_build.h"
#include "program/station_log.h"
#include "program/station_web.h"
#include "program/transcript.h"

namespace cw {

namespace {

// At the end, queued output waits this long at most for its reader.
constexpr double kLastWordsSeconds = 1;

int runBeacon(const Options& o) {
  DiskFiles files;
  const BeaconId id = readBeaconId(files);
  if (!id.notice.empty()) sayError(id.notice);
  if (!id.problem.empty()) {
    sayError(id.problem);
    return 1;
  }
  Session session(o);
  if (const std::string problem = session.openLog(); !problem.empty()) {
    sayError(problem);
    return 2;
  }
  SignalPipe signals;
  Transcript transcript{STDOUT_FILENO, &signals, nullptr, {}};
  if (o.offlineSeconds > 0) return offlineMain(session, files, id.text, transcript, signals);
  // Listening before the recording is opened: an address that cannot be had leaves no file behind.
  std::optional<WebService> web;
  if (const std::string problem = openWeb(web, o); !problem.empty()) {
    sayError(problem);
    return 2;
  }

  session.openRecording({id.text, true, std::nullopt, std::nullopt, nullptr, std::time(nullptr)});
  // Neither output may hold up the station: a reader that stops reading has
  // its lines queued, then dropped, and said.
  QueuedOutput out(STDOUT_FILENO, "standard output"), err(STDERR_FILENO, "standard error");
  transcript.queued = &out;
  NullTerminal terminal(signals, true);
  terminal.queued = &err;
  LiveStation live(session, terminal, web ? &*web : nullptr, &transcript, true, {&out, &err});
  // A beacon that cannot key its transmitter fails where its service manager sees it.
  if (!live.machine.pttProblem.empty()) {
    sayError(live.machine.pttProblem);
    return 1;
  }
  Station& st = live.station;
  session.start(st, "beacon");
  ServiceNotify& service = live.service;
  service.status("start-up, " + machineStatus(live.machine, o));
  BeaconStatus pace;
  const auto secondsNow = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  int status = runUnattended(st, id.text, {o.toneHz, o.pcTiming}, [&] {
    live.watch.runMode();
    service.ready();
    service.describe = [&] { return pace.line(st, machineStatus(live.machine, o), secondsNow()); };
    service.status(service.describe());
  });
  service.stopping();
  const std::string why = transcript.problem.empty() ? stopReason(signals.quitSignal(), "stopped")
                                                     : "standard output lost";
  status = session.stop(st, why, status);
  // What is still queued gets a moment to be read; then the station ends anyway.
  terminal.queued = nullptr;
  out.flush(kLastWordsSeconds);
  err.flush(kLastWordsSeconds);
  session.sayAfter();
  if (!transcript.problem.empty()) transcriptLost(transcript);
  return status;
}

}  // namespace

int beaconMain(const Options& o) {
  return sayingErrors([&] { return runBeacon(o); });
}

}  // namespace cw
