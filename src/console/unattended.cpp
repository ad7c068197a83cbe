// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/unattended.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "console/machine.h"
#include "console/offline.h"
#include "console/options.h"
#include "console/recording_tags.h"
#include "console/top_level.h"
#include "console/station_log.h"
#include "console/transcript.h"
#include "platform/files/disk_files.h"
#include "platform/service/service_notify.h"
#include "platform/process/signals.h"
#include "platform/terminal/null_terminal.h"
#include "station/run_mode.h"
#include "station/station_id.h"

namespace cw {

BeaconId readBeaconId(FileStore& files) {
  std::string text;
  bool cut = false;
  const IdLoad outcome = readStationIdFile(files, text, &cut);
  const std::string how = "; a beacon must identify: write one with menu B of the interactive program "
                          "(cwstation without --unattended, started in this directory)";
  const std::string notice = cut ? firstLineCut(kStationIdFile) : "";
  if (outcome == IdLoad::Editor) return {{}, std::string(kStationIdFile) + " holds an empty station ID" + how, notice};
  if (outcome == IdLoad::Failed) {
    return {{}, unreadableIdFile() + how, notice};
  }
  return {text, {}, notice};
}

int runUnattended(Station& st, const std::string& id, const BeaconKeying& keying,
                  const std::function<void()>& onRunMode) {
  st.run.idText = id;
  int status = 0;
  try {
    startUpSequence(st);
    if (keying.toneHz) setToneHz(st.settings, *keying.toneHz);
    if (keying.pcTiming) setPcTiming(st.settings, *keying.pcTiming);
    if (onRunMode) onRunMode();
    startRunMode(st);  // with the ID held the loader never hands over
  } catch (const Abandon& a) {
    // With no keyboard no hot key is ever pressed: a signal asks to stop, the
    // standard output is gone, or a render's station time is over.
    if (a.reason == Abandon::Reason::TimeUp) {
      exitProgram(st);
      throw;
    }
    if (a.reason == Abandon::Reason::OutputLost) status = a.status;
    // The sound device stayed away: a status of its own, so that the service
    // manager starts the beacon again.
    if (a.reason == Abandon::Reason::DeviceGone) status = a.status;
  }
  exitProgram(st);
  return status;
}

std::string BeaconStatus::line(const Station& st, const std::string& machinePart, double secondsNow) {
  const int count = st.run.idCount;
  if (since >= 0 && secondsNow > since + 1) {
    const int bursts = count >= idCountThen ? count - idCountThen : count + st.settings.idInterval - idCountThen;
    burstsPerSecond = bursts / (secondsNow - since);
  }
  if (since < 0 || secondsNow > since + 1) {
    since = secondsNow;
    idCountThen = count;
  }
  std::string text = "run mode, ";
  if (burstsPerSecond > 0) {
    const int left = std::max(0, st.settings.idInterval - count);
    text += "next ID in about " + std::to_string(static_cast<long long>(left / burstsPerSecond + 0.5)) + " s, ";
  } else {
    text += "next ID after " + std::to_string(std::max(0, st.settings.idInterval - count)) + " bursts, ";
  }
  return text + machinePart;
}

int unattendedMain(const Options& o) {
  DiskFiles files;
  const BeaconId id = readBeaconId(files);
  if (!id.notice.empty()) std::fprintf(stderr, "cwstation: %s\n", id.notice.c_str());
  if (!id.problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", id.problem.c_str());
    return 1;
  }
  StationLog log;
  if (!o.logPath.empty()) {
    const std::string problem = openStationLog(log, o.logPath, o.logFormat);
    if (!problem.empty()) {
      std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
      return 2;
    }
  }
  SignalPipe signals;
  Transcript transcript{STDOUT_FILENO, &signals, {}};
  if (o.offlineSeconds > 0) return offlineMain(o, files, id.text, transcript, log, signals);

  TransmissionCounts counts;  // outlives the recording, whose tags may tell it at the close
  std::optional<SoundRecorder> recorder;
  if (!o.recordPath.empty()) {
    recorder.emplace(o.recordPath,
                     recordingSettings(o, {id.text, true, std::nullopt, std::nullopt, &counts, std::time(nullptr)}));
  }
  NullTerminal terminal(signals, true);
  Machine machine(o, terminal, terminal.wakeFds(), recorder ? &*recorder : nullptr);
  // A beacon that cannot key its transmitter fails where its service manager sees it.
  if (!machine.pttProblem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", machine.pttProblem.c_str());
    return 1;
  }
  machine.io.transcriptLine = transcriptSink(transcript);
  machine.io.logRecord = countingSink(counts, log.fd >= 0 ? logSink(log, machine.notices) : nullptr);
  if (log.fd >= 0) {
    logStart(machine.io, "beacon");
  }
  Station st{machine.io};
  st.keyingScope = o.ptt.scope;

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
    machine.io.beat = [&] {
      service.beat(std::chrono::steady_clock::now());
      if (logBeating) logBeating();
    };
    service.status("start-up, " + machineStatus(machine, o));
  } else {
    machine.io.beat = logBeating;
  }
  int status = runUnattended(st, id.text, {o.toneHz, o.pcTiming}, [&] {
    service.ready();
    service.describe = [&] { return pace.line(st, machineStatus(machine, o), secondsNow()); };
    service.status(service.describe());
  });
  service.stopping();
  const bool recordingFailed = recorder && recorder->failed();
  if (recordingFailed) status = 1;
  const std::string why = transcript.problem.empty() ? stopReason(signals.quitSignal(), "stopped")
                                                     : "standard output lost";
  status = logStop(machine.io, log, why, status);
  if (recordingFailed) recordingStopped(o.recordPath);
  if (!transcript.problem.empty()) transcriptLost(transcript);
  return status;
}

}  // namespace cw
