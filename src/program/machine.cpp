// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/machine.h"

#include <cstdio>
#include <stdexcept>

#include "platform/process/say_error.h"
#include "platform/transmitter/ptt_port.h"

namespace cw {

namespace {
// A port that failed is tried again this often.
constexpr double kPttRetrySeconds = 5;
// A port that keeps a request this long has failed (its own time-outs are
// shorter: Hamlib's 0.5 s a command).
constexpr double kPttAnswerSeconds = 2;
}  // namespace

Machine::Machine(const Options& o, StationLock& lock, Terminal& terminal, SoundRecorder* recorder)
    : here(lock), device(o.audio, poller, notices), platform(device.clock, timeOfDay, terminal, files, notices, &poller) {
  platform.sound.addOutput(device.clock);
  if (here.otherPid != 0) {
    postNotice(notices, "Another station runs here and holds " + std::string(kStationPidFile) + " (" + here.unheld +
                            "): the shell's --inhibit and --release hear from that one; this one takes them all the same.");
  } else if (!here.unheld.empty()) {
    postNotice(notices, "No " + std::string(kStationPidFile) + " held (" + here.unheld +
                            "): the shell's --inhibit and --release cannot tell that this station runs.");
  }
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

MachineFacts machineFacts(Machine& m, const Options& o) {
  MachineFacts f;
  const PttSchedule& k = m.platform.ptt;
  if (o.ptt.enabled) {
    switch (k.state()) {
      case PttState::NoLine: f.ptt = PttFact::NoPort; break;
      case PttState::Failed: f.ptt = PttFact::Failed; break;
      case PttState::Keyed: f.ptt = PttFact::Keyed; break;
      case PttState::Off: f.ptt = PttFact::Unkeyed; break;
    }
  }
  f.inhibited = k.inhibited();
  f.pttFailures = k.failures();
  f.secondsKeyed = double(k.keyedPeriods(m.platform.ports.clock.playedOut())) * kPeriodSeconds;
  f.soundUp = m.device.clock.hasSound();
  if (f.soundUp) f.device = m.device.clock.outputName();
  f.underflows = m.device.clock.underflows();
  return f;
}

int recordingStopped(const std::string& path) {
  sayError("the recording " + path + " stopped early: the file could not be written");
  return 1;
}

}  // namespace cw
