// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON's string form, written once for every record the program gives out (the
// log's JSON records, the web page's facts and events).
#include <string>
#include <string_view>

namespace cw {

// `text` (UTF-8) as a JSON string, quotes included: a quote and a backslash
// escaped, every control code as \u00XX, and every byte that is no part of
// UTF-8 as \ufffd, so that the string is valid UTF-8 whatever `text` holds.
std::string jsonString(std::string_view text);

}  // namespace cw
