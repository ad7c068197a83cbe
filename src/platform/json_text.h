// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON's string form, written once for every record the program gives out (the
// log's JSON records, the web page's facts and events).
#include <string>
#include <string_view>

namespace cw {

// `text` (UTF-8) as a JSON string, quotes included: a quote and a backslash
// escaped, every control code as \u00XX.
std::string jsonString(std::string_view text);

}  // namespace cw
