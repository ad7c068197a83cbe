// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every way of running a station builds it here, alike: the station on its
// platform with the scope of its PTT, its transcript and its records; on the
// real machine (the interactive program, the beacon) also the page, the
// switch, the service manager's watchdog and the log's reopening, each a
// registration with the platform's loop; on a render's clock nothing more.
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/files/queued_output.h"
#include "platform/notices.h"
#include "platform/platform.h"
#include "platform/process/signals.h"
#include "platform/service/service_notify.h"
#include "platform/terminal/null_terminal.h"
#include "platform/web/web_service.h"
#include "program/machine.h"
#include "program/options.h"
#include "program/session.h"
#include "program/station_web.h"
#include "program/transcript.h"
#include "station/station.h"

namespace cw {

// The station on `platform` as the options and the run ask: its PTT scope, its
// transcript (none: not kept), its records (none: not kept).
void wireStation(Station& st, const Options& o, Transcript* transcript, std::function<void(const LogRecord&)> records);

// The station on the real machine. `web` may be null (no page); the session's
// log and recording are open. `queued` are the outputs (standard output with
// the transcript, standard error with the notices) that the loop writes as
// they have room; the transcript's, when it has one, is among them.
class LiveStation {
 public:
  LiveStation(Session& session, Terminal& terminal, WebService* web, Transcript* transcript, bool beacon,
              std::vector<QueuedOutput*> queued = {});
  LiveStation(const LiveStation&) = delete;
  LiveStation& operator=(const LiveStation&) = delete;

  Machine machine;
  Station station;
  StationWatch watch;
  ServiceNotify service;  // sends nothing without a service manager

 private:
  void registerProgram(Session& session, WebService* web, bool beacon, Transcript* transcript,
                       const std::vector<QueuedOutput*>& queued);
};

// A render's station: its platform on a virtual clock that runs `limit` of
// station time from the time of day `start`, no device, no terminal.
struct RenderStation {
  RenderStation(const Options& o, FileStore& files, SignalPipe& signals, Periods limit, std::time_t start,
                Transcript* transcript, std::function<void(const LogRecord&)> records);
  RenderStation(const RenderStation&) = delete;
  RenderStation& operator=(const RenderStation&) = delete;

  VirtualClock clock;
  NullTerminal terminal;
  Notices notices;
  Platform platform;
  Station station;
};

}  // namespace cw
