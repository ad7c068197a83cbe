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

Machine::Machine(const Options& o, Terminal& terminal, SoundRecorder* recorder)
    : device(o.audio, poller, notices), platform(device.clock, timeOfDay, terminal, files, notices, &poller) {
  platform.sound.addOutput(device.clock);
  if (recorder) {
    platform.sound.addOutput(*recorder);
    recorder->tellStopTo(notices);
  }
  if (!o.ptt.enabled) return;
  try {
    transmitter = std::make_unique<PttWorker>(openTransmitter(o.ptt.port));
  } catch (const std::runtime_error& e) {
    pttProblem = std::string("PTT: ") + e.what();
    return;
  }
  attachPtt(platform, *transmitter, pttTimesOf(o.ptt), periodsOfSeconds(kPttRetrySeconds),
            periodsOfSeconds(kPttAnswerSeconds), transmitter->wakeFd());
}

PttTimes pttTimesOf(const PttOptions& o) {
  PttTimes t;
  t.lead = periodsOfSeconds(o.leadMs / 1000.0);
  t.tail = periodsOfSeconds(o.tailMs / 1000.0);
  t.limit = periodsOfSeconds(o.txLimitSeconds);
  t.rest = t.limit > 0 ? periodsOfSeconds(o.txRestSeconds) : 0;
  return t;
}

std::string machineStatus(const Machine& m, const Options& o) {
  const PttSchedule& k = m.platform.ptt;
  std::string ptt;
  if (o.ptt.enabled) {
    switch (k.state()) {
      case PttState::NoLine: ptt = ", PTT unkeyed (no port)"; break;
      case PttState::Inhibited: ptt = ", PTT INHIBITED"; break;
      case PttState::Failed: ptt = ", PTT failed"; break;
      case PttState::Keyed: ptt = ", PTT ON"; break;
      case PttState::Off: ptt = ", PTT off"; break;
    }
  } else if (k.inhibited()) {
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
