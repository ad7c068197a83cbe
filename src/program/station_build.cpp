// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_build.h"

#include <cstring>
#include <memory>
#include <string>

#include "console/status_row.h"
#include "program/station_log.h"

namespace cw {

namespace {
// Where the inhibit file cannot be watched, it is looked at this often.
constexpr auto kInhibitLookEvery = std::chrono::seconds(2);
// The operator's status row may wait this long for a wake-up that comes anyway.
constexpr std::chrono::milliseconds kPageSlack{500};
}  // namespace

void wireStation(Station& st, const Options& o, Transcript* transcript, std::function<void(const LogRecord&)> records) {
  st.pttScope = o.ptt.scope;
  setIdLimit(st.idRule, o.idLimitMinutes);
  if (transcript) st.records.transcriptLine = transcriptSink(*transcript);
  st.records.log = std::move(records);
}

LiveStation::LiveStation(Session& session, StationLock& here, Terminal& terminal, WebService* web,
                         Transcript* transcript, bool beacon, std::vector<QueuedOutput*> queued, StationStream* stream)
    : machine(session.options, here, terminal, session.recording()),
      station(machine.platform),
      watch(machine, station, session.options, web, &session.log, beacon) {
  wireStation(station, session.options, transcript, nullptr);
  watch.attach(session.records(machine.notices));
  if (stream) {
    // An output after the muting, rendered as the device renders.
    const AudioOptions& a = session.options.audio;
    machine.platform.sound.addOutput(stream->startEncoder({a.rate, a.edgeMs, a.gain, a.waveform}));
    watch.moreFacts = [stream](WebFacts& f) { stream->facts(f); };
  }
  registerProgram(session, web, beacon, transcript, queued, stream);
}

// What the program runs at the station's step boundaries and before its
// sleeps, beyond what the platform registers itself (keys, screen, PTT,
// notices): the whole of it is here.
void LiveStation::registerProgram(Session& session, WebService* web, bool beacon, Transcript* transcript,
                                  const std::vector<QueuedOutput*>& queued, StationStream* stream) {
  EventLoop& loop = machine.platform.loop;
  using Why = EventLoop::Why;
  for (QueuedOutput* out : queued) {
    // Written as soon as a line is queued, and again only when the output
    // has room: a reader that stopped reading costs no more than its queue.
    loop.add({.name = "queued output on descriptor " + std::to_string(out->fd()),
              .run =
                  [this, out, transcript](const Why& why) {
                    if (out->waiting() && (why.room || !out->waitingForRoom())) {
                      const int error = out->writeSome();
                      if (error != 0 && transcript && transcript->queued == out && transcript->problem.empty()) {
                        // The transcript is gone (its reader left): the run
                        // ends, as when a line could not be written at once.
                        transcript->problem = std::strerror(error);
                        throw Abandon{Abandon::Reason::OutputLost, 1};
                      }
                    }
                    if (auto news = out->takeNews()) postNotice(machine.notices, *news);
                  },
              .everyStep = true,
              .roomFd = out->fd(),
              .wantsRoom = [out] { return out->waitingForRoom(); }});
  }
  loop.add({.name = "station's facts", .run = [this](const Why&) { watch.gather(); }, .everyStep = true});
  if (stream) {
    // What is heard is final for the stream; its encoder asks for it when it
    // waits on a tone, and is told at every step anyway.
    loop.add({.name = "live stream",
              .run =
                  [this, stream](const Why&) {
                    stream->step(machine.platform.ports.clock.playedOut(), watch.facts(), station.run.idText,
                                 machine.notices);
                  },
              .everyStep = true,
              .fds = {stream->encoder->wakeFd()},
              .drain = true});
  }
  if (web) {
    loop.add({.name = "page's requests",
              .run = [this](const Why&) { watch.takeControls(); },
              .fds = {web->wakeFd()},
              .drain = true});
    loop.add({.name = "page's facts",
              .run = [this](const Why&) { watch.publish(); },
              .at = [this] { return watch.nextPublish(); },
              .slack = kPageSlack});
  }
  TransmitterSwitch& sw = watch.transmitterSwitch();
  if (sw.fileFd() >= 0) {
    loop.add({.name = "inhibit file", .run = [&sw](const Why&) { sw.lookAtFile(); }, .fds = {sw.fileFd()}});
  } else {
    auto next = std::make_shared<SteadyTime>(loop.now());
    loop.add({.name = "inhibit file (no watch: looked at on a timer)",
              .run =
                  [&sw, &loop, next](const Why&) {
                    *next = loop.now() + kInhibitLookEvery;
                    sw.lookAtFile();
                  },
              .at = [next] { return *next; },
              .slack = std::chrono::duration_cast<std::chrono::milliseconds>(kInhibitLookEvery)});
  }
  if (session.log.fd >= 0) {
    // A record is written once it is heard, a wake-up for it where the
    // program sleeps; SIGUSR1 (logrotate's postrotate) reopens the file at
    // once: the signal wakes the program through the terminal's signal pipe.
    loop.add({.name = "log (records as heard, reopened on SIGUSR1)",
              .run = [&session, this](const Why&) {
                const std::string problem = serviceLog(session.log);
                if (!problem.empty()) postNotice(machine.notices, problem);
              },
              .everyStep = true,
              .at = [&session] {
                const auto heard = nextHeard(session.log);
                if (!heard) return kNoTime;
                // steadyNow() counts the steady clock's seconds.
                return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(*heard)));
              },
              .slack = std::chrono::milliseconds(100)});
  }
  if (service.active()) {
    loop.add({.name = "watchdog",
              .run = [this](const Why&) { service.ping(machine.platform.loop.now()); },
              .at = [this] { return service.nextPing(); },
              .slack = service.pingSlack()});
    loop.add({.name = "service status",
              .run = [this](const Why&) { service.sendStatus(machine.platform.loop.now()); },
              .at = [this] { return service.nextStatus(); },
              .slack = std::chrono::seconds(5)});
  }
  if (!beacon && session.options.statusRow) {
    watch.keeper().lookAtIdFile = true;
    loop.beforeSleep("status row", [this] { machine.platform.ports.terminal.status(statusRowText(watch.facts())); });
  }
}

RenderStation::RenderStation(const Options& o, FileStore& files, SignalPipe& signals, Periods limit,
                             std::time_t start, Transcript* transcript, std::function<void(const LogRecord&)> records)
    : clock(limit, start),
      terminal(signals, false),
      platform(clock, clock, terminal, files, notices),
      station(platform) {
  wireStation(station, o, transcript, std::move(records));
}

}  // namespace cw
