// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web service's answers as text: the page, its script and style, the
// facts as JSON, the metrics in Prometheus' text format, the health for
// machines, an event as Server-Sent Events frame it. Plain functions of the
// facts; `now` is the Unix time the answer is made at.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/web_facts.h"

namespace cw {

// Facts older than this say that the station's flow no longer steps: it
// publishes them at least once a second while it runs.
inline constexpr double kFactsStaleSeconds = 5;

// What an answer shows besides the station's facts.
struct PageExtras {
  std::vector<std::string> transcript;  // the last lines the screen echoed, the one not yet ended last
  bool control = false;                 // the switch may be thrown (a token is configured)
  double now = 0;
  double publishedAt = 0;               // when the station published the facts, Unix time
};

// True while the facts are fresh: the station's flow steps.
bool stepping(const PageExtras& x);

std::string statusJson(const WebFacts& f, const PageExtras& x);
std::string metricsText(const WebFacts& f, const PageExtras& x);
// The page with the facts in it: readable as it stands, live with its script.
std::string pageHtml(const WebFacts& f, const PageExtras& x);
std::string_view pageScript();
std::string_view pageStyle();

// /healthz: 200 while the flow steps and the station calls itself healthy,
// else 503; one line saying so.
struct Health {
  unsigned status = 200;
  std::string text;
};
Health health(const WebFacts& f, const PageExtras& x);

// One event as a listener of /events receives it, with its number.
std::string eventFrame(const WebEvent& e, std::uint64_t id);
// Text made safe inside HTML's text and attribute values.
std::string htmlText(std::string_view text);

}  // namespace cw
