// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station as the web page sees it, and the control operator's switch:
// gathered by the station's flow at its step boundaries, handed to the web
// service without waiting for it. The switch is kept in the working directory
// (the inhibit file), whoever throws it: a client of the page, the shell.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/web/web_service.h"
#include "program/machine.h"
#include "program/options.h"
#include "program/station_log.h"
#include "program/transmitter_switch.h"
#include "program/web_views.h"
#include "station/facts_keeper.h"
#include "station/station.h"

namespace cw {

// Starts the web service that --http asks for, if any: "" when started (or
// none asked for), else one line saying why it cannot listen.
// `listen`: the live stream that /listen serves, or none.
std::string openWeb(std::optional<WebService>& web, const Options& o, StreamFanout* listen = nullptr);

// The station's facts gathered once a step, for every view of them (the
// status row, the service's line, the page), and the control operator's
// switch taken at the same steps.
class StationWatch {
 public:
  // `web` may be null: the facts and the inhibit file alone are kept. `log` may be null.
  StationWatch(Machine& machine, Station& st, const Options& o, WebService* web, const StationLog* log, bool beacon);
  StationWatch(const StationWatch&) = delete;
  StationWatch& operator=(const StationWatch&) = delete;

  // Takes the station's log records (handed on to `next`) and its echo.
  void attach(std::function<void(const LogRecord&)> next);

  // The loop's handlers: the facts once a step; the page's clients asked for
  // the switch; the facts are due on the page (at once after a record or a
  // switch, else every second, so that the page sees the station is alive).
  void gather();
  void takeControls();
  TransmitterSwitch& transmitterSwitch() { return switch_; }
  std::chrono::steady_clock::time_point nextPublish() const;
  void publish();
  // The station stopped: the facts say so, and the page has them at once.
  void stop(const std::string& why);

  const StationFacts& facts() const { return keeper_.facts(); }
  FactsKeeper& keeper() { return keeper_; }
  // Adds what others know to the page's facts before they are published (the stream's).
  std::function<void(WebFacts&)> moreFacts;

 private:
  void record(const LogRecord& r);

  Machine& m_;
  Station& st_;
  const Options& o_;
  WebService* web_;
  const StationLog* log_;
  FactsKeeper keeper_;
  RunFacts run_;
  std::function<void(const LogRecord&)> next_;
  TransmitterSwitch switch_;
  std::chrono::steady_clock::time_point published_{};
  bool dirty_ = true;
};

}  // namespace cw
