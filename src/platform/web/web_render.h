// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web service's answers as text: the page, its script and style, the
// facts as JSON, the metrics in Prometheus' text format, an event as
// Server-Sent Events frame it. Plain functions of the facts; `now` is the Unix
// time the answer is made at.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/station_facts.h"

namespace cw {

// What an answer shows besides the station's facts.
struct PageExtras {
  std::vector<std::string> transcript;  // the last lines the screen echoed, the one not yet ended last
  bool control = false;                 // the switch may be thrown (a token is configured)
  double now = 0;
};

std::string statusJson(const StationFacts& f, const PageExtras& x);
std::string metricsText(const StationFacts& f, const PageExtras& x);
// The page with the facts in it: readable as it stands, live with its script.
std::string pageHtml(const StationFacts& f, const PageExtras& x);
std::string_view pageScript();
std::string_view pageStyle();

// One event as a listener of /events receives it, with its number.
std::string eventFrame(const WebEvent& e, std::uint64_t id);
// Text made safe inside HTML's text and attribute values.
std::string htmlText(std::string_view text);

// How a page names the transmitter's state: "PTT keyed", "inhibited: ...".
std::string pttText(const StationFacts& f);

}  // namespace cw
