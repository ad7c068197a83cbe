// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page's parts for listening and copy practice, apart from the rest of
// the page: the play button of /listen with what the stream is and why it is
// silent, the practice view, their script and style, and the stream's facts
// in the JSON and the metrics.
#include <string>
#include <string_view>

#include "platform/web/web_render.h"

namespace cw {

// The section of the page, with its own script and style.
std::string listenBlockHtml(const WebFacts& f);
std::string_view listenScript();
std::string_view listenStyle();
// `,"stream":{...}` for the status JSON.
std::string streamJson(const WebFacts& f);
// The stream's lines of the metrics.
std::string streamMetrics(const WebFacts& f);

// Why the stream is silent now, or "" when it is not.
std::string silenceReason(const WebFacts& f);

}  // namespace cw
