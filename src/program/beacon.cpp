// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/beacon.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

#include "console/unattended.h"
#include "platform/files/disk_files.h"
#include "platform/process/signals.h"
#include "platform/service/service_notify.h"
#include "platform/terminal/null_terminal.h"
#include "program/machine.h"
#include "program/offline.h"
#include "program/session.h"
#include "program/station_log.h"
#include "program/station_web.h"
#include "program/transcript.h"

namespace cw {

namespace {

int runBeacon(const Options& o, StationLock& here) {
  DiskFiles files;
  const BeaconId id = readBeaconId(files);
  if (!id.notice.empty()) std::fprintf(stderr, "cwstation: %s\n", id.notice.c_str());
  if (!id.problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", id.problem.c_str());
    return 1;
  }
  Session session(o);
  if (const std::string problem = session.openLog(); !problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
    return 2;
  }
  StationLog& log = session.log;
  SignalPipe signals;
  Transcript transcript{STDOUT_FILENO, &signals, {}};
  if (o.offlineSeconds > 0) return offlineMain(session, files, id.text, transcript, signals);
  // Listening before the recording is opened: an address that cannot be had leaves no file behind.
  std::optional<WebService> web;
  if (const std::string problem = openWeb(web, o); !problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
    return 2;
  }

  session.openRecording({id.text, true, std::nullopt, std::nullopt, nullptr, std::time(nullptr)});
  NullTerminal terminal(signals, true);
  Machine machine(o, here, terminal, wakeFdsWith(terminal.wakeFds(), web ? &*web : nullptr), session.recording());
  // A beacon that cannot key its transmitter fails where its service manager sees it.
  if (!machine.pttProblem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", machine.pttProblem.c_str());
    return 1;
  }
  Station st{machine.platform};
  st.records.transcriptLine = transcriptSink(transcript);
  st.keyingScope = o.ptt.scope;
  StationWatch watch(machine, st, o, web ? &*web : nullptr, &log, true);
  watch.attach(session.records(machine.notices));
  session.start(st, "beacon");

  ServiceNotify service;
  BeaconStatus pace;
  const auto secondsNow = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  // SIGUSR1 reopens the log at once.
  const std::function<void()> logBeating = log.fd >= 0 ? logBeat(log, machine.notices) : nullptr;
  if (service.active()) {
    if (service.longestSleep().count() > 0) {
      const auto us = service.longestSleep().count();
      machine.wait.limitSleeps({static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000});
    }
    machine.platform.input.beat = [&] {
      service.beat(std::chrono::steady_clock::now());
      if (logBeating) logBeating();
    };
    service.status("start-up, " + machineStatus(machine, o));
  } else {
    machine.platform.input.beat = logBeating;
  }
  int status = runUnattended(st, id.text, {o.toneHz, o.pcTiming}, [&] {
    watch.runMode();
    service.ready();
    service.describe = [&] { return pace.line(st, machineStatus(machine, o), secondsNow()); };
    service.status(service.describe());
  });
  service.stopping();
  const std::string why = transcript.problem.empty() ? stopReason(signals.quitSignal(), "stopped")
                                                     : "standard output lost";
  status = session.stop(st, why, status);
  session.sayAfter();
  if (!transcript.problem.empty()) transcriptLost(transcript);
  return status;
}

}  // namespace

int beaconMain(const Options& o, StationLock& here) {
  try {
    return runBeacon(o, here);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cwstation: %s\n", e.what());
    return 1;
  }
}

}  // namespace cw
