// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station as the web page sees it, and the control operator's switch:
// gathered by the station's flow at its step boundaries, handed to the web
// service without waiting for it. The switch is kept in the working directory
// (the inhibit file), whoever throws it: a client of the page, the shell.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "console/unattended.h"
#include "platform/web/web_service.h"
#include "program/machine.h"
#include "program/options.h"
#include "program/station_log.h"
#include "program/transmitter_switch.h"
#include "station/station.h"

namespace cw {

// Starts the web service that --http asks for, if any: "" when started (or
// none asked for), else one line saying why it cannot listen.
// `listen`: the live stream that /listen serves, or none.
std::string openWeb(std::optional<WebService>& web, const Options& o, StreamFanout* listen = nullptr);

class StationWatch {
 public:
  // `web` may be null: the inhibit file alone is watched. `log` may be null.
  StationWatch(Machine& machine, Station& st, const Options& o, WebService* web, const StationLog* log, bool beacon);
  StationWatch(const StationWatch&) = delete;
  StationWatch& operator=(const StationWatch&) = delete;

  // Wires itself into the machine's platform: the boundaries, the echo, the
  // log's records (handed on to `next`).
  void attach(std::function<void(const LogRecord&)> next);
  // The start-up is over: the run mode begins.
  void runMode() { runMode_ = true; }

  // At each step boundary: the inhibit file, the requests, the facts.
  void step();
  // Adds what others know to the facts before they are published (the stream's).
  std::function<void(StationFacts&)> moreFacts;

 private:
  void record(const LogRecord& r);
  void publish();

  Machine& m_;
  Station& st_;
  const Options& o_;
  WebService* web_;
  const StationLog* log_;
  bool beacon_;
  bool runMode_ = false;
  std::function<void(const LogRecord&)> next_;
  double startedAt_;
  std::string started_;
  BeaconStatus pace_;
  std::deque<WebRecord> transmissions_, notices_;
  std::map<std::string, std::uint64_t> counts_;
  bool soundWas_ = false;  // a start without a device is no loss
  std::uint64_t soundLosses_ = 0;
  TransmitterSwitch switch_;
  std::chrono::steady_clock::time_point published_{};
  bool dirty_ = true;
};

}  // namespace cw
