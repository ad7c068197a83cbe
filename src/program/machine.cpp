// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/machine.h"

#include <cstdio>
#include <stdexcept>

#include "platform/transmitter/ptt_port.h"

namespace cw {

namespace {
// A port that failed is tried again this often.
constexpr double kPttRetrySeconds = 5;
// A port that keeps a request this long has failed (its own time-outs are
// shorter: Hamlib's 0.5 s a command).
constexpr double kPttAnswerSeconds = 2;
}  // namespace

Machine::Machine(const Options& o, StationLock& lock, Terminal& terminal, std::vector<int> wakeFds,
                 SoundRecorder* recorder)
    : here(lock),
      wait(std::move(wakeFds)),
      device(o.audio, wait, notices),
      platform(device.clock, timeOfDay, terminal, files, notices) {
  platform.sound.outputs.push_back(&device.clock);
  if (here.otherPid != 0) {
    postNotice(notices, "Another station runs here and holds " + std::string(kStationPidFile) + " (" + here.unheld +
                            "): the shell's --inhibit and --release hear from that one; this one takes them all the same.");
  } else if (!here.unheld.empty()) {
    postNotice(notices, "No " + std::string(kStationPidFile) + " held (" + here.unheld +
                            "): the shell's --inhibit and --release cannot tell that this station runs.");
  }
  if (recorder) {
    platform.sound.outputs.push_back(recorder);
    recorder->tellStopTo(notices);
  }
  if (!o.ptt.enabled) return;
  try {
    transmitter = std::make_unique<PttWorker>(openTransmitter(o.ptt.port));
  } catch (const std::runtime_error& e) {
    pttProblem = std::string("PTT: ") + e.what();
    return;
  }
  wait.wakeOn(transmitter->wakeFd());
  platform.sound.ptt.transmitter = transmitter.get();
  platform.sound.ptt.times = keyingTimesOf(o.ptt);
  platform.sound.ptt.retry = periodsOfSeconds(kPttRetrySeconds);
  platform.sound.ptt.answerWithin = periodsOfSeconds(kPttAnswerSeconds);
  platform.sound.ptt.soundAvailable = [this] { return device.clock.hasSound(); };
}

std::vector<int> wakeFdsWith(std::vector<int> fds, const WebService* web) {
  if (web) fds.push_back(web->wakeFd());
  return fds;
}

KeyingTimes keyingTimesOf(const PttOptions& o) {
  KeyingTimes t;
  t.lead = periodsOfSeconds(o.leadMs / 1000.0);
  t.tail = periodsOfSeconds(o.tailMs / 1000.0);
  t.limit = periodsOfSeconds(o.txLimitSeconds);
  t.rest = t.limit > 0 ? periodsOfSeconds(o.txRestSeconds) : 0;
  return t;
}

std::string machineStatus(const Machine& m, const Options& o) {
  std::string ptt;
  if (o.ptt.enabled) {
    const PttState& k = m.platform.sound.ptt;
    ptt = !k.transmitter ? ", PTT unkeyed (no port)" : k.inhibited ? ", PTT INHIBITED" : k.failed ? ", PTT failed"
          : k.lineOn ? ", PTT ON" : ", PTT off";
  } else if (m.platform.sound.ptt.inhibited) {
    ptt = ", INHIBITED";
  }
  if (!m.device.clock.hasSound()) return "no sound" + ptt;
  return "sound: " + (o.audio.device.empty() ? std::string("default output") : o.audio.device) + ptt;
}

int recordingStopped(const std::string& path) {
  std::fprintf(stderr, "cwstation: the recording %s stopped early: the file could not be written\n", path.c_str());
  return 1;
}

}  // namespace cw
