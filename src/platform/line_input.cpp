// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line_input.h"

#include <charconv>
#include <cmath>

#include "platform/platform.h"

namespace cw {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Magnitude of a decimal literal too large or too small for a double: true when large.
bool literalIsHuge(std::string_view digitsAndPoint, std::string_view exponent) {
  long long intDigits = 0;
  long long leadingFractionZeros = 0;
  bool seenPoint = false, seenNonZero = false;
  for (char c : digitsAndPoint) {
    if (c == '.') { seenPoint = true; continue; }
    if (!seenNonZero && c == '0') {
      if (seenPoint) ++leadingFractionZeros;
      continue;
    }
    seenNonZero = true;
    if (!seenPoint) ++intDigits;
  }
  long long exp = 0;
  bool negative = false;
  for (char c : exponent) {
    if (c == '-') negative = true;
    if (isDigit(c) && exp < 1'000'000'000) exp = exp * 10 + (c - '0');
  }
  if (negative) exp = -exp;
  const long long magnitude = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exp;
  return magnitude > 0;
}

}  // namespace

std::optional<std::string> parseTextItem(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty()) return std::string{};
  if (line.front() == '"') {
    line.remove_prefix(1);
    const auto close = line.find('"');
    if (close == std::string_view::npos) return std::string(line);
    if (!trimBlanks(line.substr(close + 1)).empty()) return std::nullopt;
    return std::string(line.substr(0, close));
  }
  if (line.find(',') != std::string_view::npos) return std::nullopt;
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return std::string(line);
}

ParsedNumber parseNumberItem(std::string_view line) {
  using Status = ParsedNumber::Status;
  const std::string_view s = trimBlanks(line);
  if (s.empty()) return {Status::Ok, 0};

  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return {Status::Redo, 0};
  const std::string_view mantissa = s.substr(mantissaStart, i - mantissaStart);
  std::string_view exponent;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    const std::size_t expStart = i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return {Status::Redo, 0};
    exponent = s.substr(expStart + 1, i - expStart - 1);
  }
  if (i != s.size()) return {Status::Redo, 0};

  std::string literal(mantissa);
  if (!exponent.empty()) literal.append("e").append(exponent);
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (literalIsHuge(mantissa, exponent)) return {Status::Overflow, 0};
    value = 0.0;
  } else if (ec != std::errc{} || ptr != literal.data() + literal.size()) {
    return {Status::Redo, 0};
  }
  if (negative) value = -value;
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return {Status::Overflow, 0};
  return {Status::Ok, static_cast<std::int16_t>(rounded)};
}

namespace {

// Reads one line from the key stream, echoing it; Enter ends it.
std::string readLine(Platform& p) {
  std::string line;
  p.display.screen.cursorShown = true;
  struct HideCursor {
    Screen& s;
    ~HideCursor() { s.cursorShown = false; s.dirty = true; }
  } hide{p.display.screen};
  for (;;) {
    p.loop.step();
    KeyInput::throwOnQuitSignal(p.ports.terminal);
    if (p.keys.keyStream.empty()) {
      waitForKey(p, false);
      continue;
    }
    const std::string key = std::move(p.keys.keyStream.front());
    p.keys.keyStream.pop_front();
    if (key.size() != 1) continue;  // extended keys do not edit the line
    const char c = key[0];
    if (c == kEnter) {
      newLine(p.display.screen);
      return line;
    }
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        eraseBack(p.display.screen);
      }
      continue;
    }
    if (c == kEscape) {  // Escape wipes the whole line
      while (!line.empty()) {
        line.pop_back();
        eraseBack(p.display.screen);
      }
      continue;
    }
    if (static_cast<unsigned char>(c) < 32) continue;
    if (line.size() >= kMaxLineLength) {
      p.ports.terminal.beep();
      continue;
    }
    line += c;
    printText(p.display.screen, std::string_view(&c, 1), false);
  }
}

template <typename Parse>
auto readItem(Platform& p, std::string_view prompt, Parse parse) {
  stepBoundary(p);
  std::string shown(prompt);
  shown += "? ";
  for (;;) {
    printText(p.display.screen, shown, false);
    const std::string line = readLine(p);
    bool overflow = false;
    if (auto value = parse(line, overflow)) {
      stepDone(p);
      return *value;
    }
    if (overflow) printText(p.display.screen, "Overflow", true);
    printText(p.display.screen, "Redo from start", true);
  }
}

}  // namespace

std::string readText(Platform& p, std::string_view prompt) {
  return readItem(p, prompt, [](const std::string& line, bool&) { return parseTextItem(line); });
}

std::int16_t readNumber(Platform& p, std::string_view prompt) {
  return readItem(p, prompt, [](const std::string& line, bool& overflow) -> std::optional<std::int16_t> {
    const ParsedNumber n = parseNumberItem(line);
    overflow = n.status == ParsedNumber::Status::Overflow;
    if (n.status != ParsedNumber::Status::Ok) return std::nullopt;
    return n.value;
  });
}

}  // namespace cw
