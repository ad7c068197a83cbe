// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/config_file.h"

namespace cw {

namespace {

// Turns configuration text into numbered key and value entries, or stops at the first bad line
// with a message naming it. parseConfigText cuts off one line at a time and uses trimmed on the
// line, the key and the value. A carriage return is dropped only at the end, which lets CRLF files
// through.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool keyCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::variant<std::vector<ConfigEntry>, std::string> parseConfigText(std::string_view text) {
  std::vector<ConfigEntry> entries;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the number matches the line in the
    // file.
    ++number;
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const auto where = "line " + std::to_string(number) + ": ";
    // Only the first '=' splits the line: `a = b=c` gives the value `b=c`.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return where + "not `key = value`";
    const std::string_view key = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    if (key.empty()) return where + "no key before '='";
    if (key.front() < 'a' || key.front() > 'z') return where + "'" + std::string(key) + "' is no option name";
    for (char c : key) {
      if (!keyCharacter(c)) return where + "'" + std::string(key) + "' is no option name";
    }
    // The size check keeps a lone quote from counting as both ends; it falls through to the error
    // below.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    } else if (!value.empty() && value.front() == '"') {
      return where + std::string(key) + ": the closing double quote is missing";
    }
    for (char c : value) {
      // The cast keeps bytes from 0x80 up, negative where char is signed, from being refused as
      // control characters.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return where + std::string(key) + ": a control character";
    }
    entries.push_back({number, std::string(key), std::string(value)});
  }
  return entries;
}

}  // namespace cw
