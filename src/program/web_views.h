// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's facts as the web service shows them: its words, its health,
// the page's rows and the metrics, rendered from the one record of facts.
#include <string>

#include "platform/web/web_facts.h"
#include "station/station_facts.h"

namespace cw {

// What stays the same for the whole run.
struct RunFacts {
  std::string version;
  bool beacon = false;
  double startedAt = 0;  // Unix time
  std::string started;   // as the log writes times
};

// The station's health in one line: stopped, inhibited (by whom, when),
// silent (no sound device, since when), the PTT failed, or on or off the air.
struct Headline {
  std::string text;
  std::string tone;  // "stopped", "inhibited", "silent", "failed", "keyed", "vox", "unkeyed", "idle"
};
Headline headlineOf(const StationFacts& f);
// Why machines should call the station unhealthy (/healthz): it stopped, or
// has no sound device; "" while it is healthy.
std::string problemOf(const StationFacts& f);
// The transmitter as the page names it: "PTT keyed", "no PTT line (VOX or
// always keyed)", "inhibited (by ...)".
std::string transmitterText(const StationFacts& f);

WebFacts webFactsOf(const StationFacts& f, const RunFacts& run);

}  // namespace cw
