// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/config_file.h"

#include <cstdio>
#include <map>

#include "platform/utf8.h"

namespace cw {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool keyCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

bool optionName(std::string_view key) {
  if (key.empty() || key.front() < 'a' || key.front() > 'z') return false;
  for (char c : key) {
    if (!keyCharacter(c)) return false;
  }
  return true;
}

// Why a key is no option name, with the name meant where it is plain.
std::string notAName(std::string_view key) {
  std::string why = "'" + shownText(key) + "' is not an option name";
  std::string_view bare = key;
  while (!bare.empty() && bare.front() == '-') bare.remove_prefix(1);
  std::string lower(bare);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower != key && optionName(lower)) {
    why += bare != key ? " (keys are the long names without the leading --: '" + lower + "')"
                       : " (keys are the long names in lower case: '" + lower + "')";
  }
  return why;
}

// The bytes of one UTF-8 character at the start of `s` that a terminal shows
// as a character, or 0 for a byte to escape: a control code, a C1 control, a
// byte that begins no valid sequence.
std::size_t printableCharacter(std::string_view s) {
  char32_t c = 0;
  const std::size_t n = utf8Sequence(s, &c);
  if (n == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  return n;
}

// Escapes what a terminal would take for a control; `most` bytes of `text` at most.
std::string escaped(std::string_view text, std::size_t most, bool& cut) {
  std::string out;
  std::size_t i = 0;
  cut = false;
  while (i < text.size()) {
    const std::size_t n = printableCharacter(text.substr(i));
    if (i + (n ? n : 1) > most) {
      cut = true;
      break;
    }
    if (n) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const auto b = static_cast<unsigned char>(text[i++]);
    switch (b) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
      }
    }
  }
  return out;
}

}  // namespace

std::string shownText(std::string_view text, std::size_t most) {
  bool cut = false;
  std::string out = escaped(text, most, cut);
  if (cut) out += "...";
  return out;
}

std::variant<std::vector<ConfigEntry>, std::string> parseConfigText(std::string_view text) {
  std::vector<ConfigEntry> entries;
  std::map<std::string, int, std::less<>> setOn;  // key -> the line that set it
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const auto where = "line " + std::to_string(number) + ": ";
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return where + "not `key = value`";
    const std::string_view key = trimmed(line.substr(0, eq));
    const std::string_view after = line.substr(eq + 1);
    std::string_view rest = trimmed(after);
    if (key.empty()) return where + "no key before '='";
    if (!optionName(key)) return where + notAName(key);
    const std::string name(key);
    std::string_view value;
    if (!rest.empty() && rest.front() == '"') {
      const auto close = rest.find('"', 1);
      if (close == std::string_view::npos) return where + name + ": the closing double quote is missing";
      value = rest.substr(1, close - 1);
      const std::string_view after = trimmed(rest.substr(close + 1));
      if (!after.empty() && after.front() != '#') return where + name + ": text after the closing double quote";
    } else {
      // A comment after the value begins with '#' after a blank, the one
      // after '=' included.
      value = rest;
      for (std::size_t i = 1; i < after.size(); ++i) {
        if (after[i] == '#' && blank(after[i - 1])) {
          value = trimmed(after.substr(0, i));
          break;
        }
      }
    }
    for (char c : value) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7F) return where + name + ": a control character";
    }
    if (const auto it = setOn.find(name); it != setOn.end()) {
      return where + name + " is set twice, on lines " + std::to_string(it->second) + " and " + std::to_string(number);
    }
    setOn.emplace(name, number);
    entries.push_back({number, name, std::string(value)});
  }
  return entries;
}

}  // namespace cw
