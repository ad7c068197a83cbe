// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/key_decoder.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/terminal/cp437.h"
#include "platform/terminal/keys.h"

namespace cw {

namespace {

// Modifier bits as xterm counts them in "CSI 1;m": m - 1.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

enum class Named { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

struct NamedCodes {
  std::uint8_t plain, ctrl, alt;  // Shift gives the plain code, as on the PC
};
constexpr std::array<NamedCodes, 10> kNamed = {{
    {scan::Up, 0x8D, 0x98},   {scan::Down, 0x91, 0xA0}, {scan::Left, 0x73, 0x9B},
    {scan::Right, 0x74, 0x9D}, {scan::Home, 0x77, 0x97}, {scan::End, 0x75, 0x9F},
    {scan::PgUp, 0x84, 0x99}, {scan::PgDn, 0x76, 0xA1}, {scan::Ins, 0x92, 0xA2},
    {scan::Del, 0x93, 0xA3},
}};

// Alt wins over Ctrl, Ctrl over Shift, as the PC keyboard reports them.
std::string namedKey(Named k, int mods) {
  const NamedCodes& c = kNamed[static_cast<std::size_t>(k)];
  if (mods & kAlt) return extendedKey(c.alt);
  if (mods & kCtrl) return extendedKey(c.ctrl);
  return extendedKey(c.plain);
}

// F1..F12.
std::string functionKey(int n, int mods) {
  if (n < 1 || n > 12) return {};
  if (n <= 10) {
    const int base = (mods & kAlt) ? scan::AltF1 : (mods & kCtrl) ? scan::CtrlF1 : (mods & kShift) ? scan::ShiftF1 : scan::F1;
    return extendedKey(static_cast<std::uint8_t>(base + n - 1));
  }
  const int base = (mods & kAlt) ? scan::AltF11 : (mods & kCtrl) ? scan::CtrlF11 : (mods & kShift) ? scan::ShiftF11 : scan::F11;
  return extendedKey(static_cast<std::uint8_t>(base + n - 11));
}

constexpr std::uint8_t kShiftTab = 0x0F, kAltBackspace = 0x0E, kAltEnter = 0x1C;

// The PC scan code of Alt with a character key, 0 for none.
std::uint8_t altCode(char32_t c) {
  static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t starts[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
  for (int r = 0; r < 3; ++r) {
    const auto at = rows[r].find(static_cast<char>(c));
    if (c < 0x80 && at != std::string_view::npos) return static_cast<std::uint8_t>(starts[r] + at);
  }
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
  switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case 8: case 127: return kAltBackspace;
    case 13: return kAltEnter;
    default: return 0;
  }
}

std::string ss3Key(char32_t c, int mods) {
  switch (c) {
    case 'A': return namedKey(Named::Up, mods);
    case 'B': return namedKey(Named::Down, mods);
    case 'C': return namedKey(Named::Right, mods);
    case 'D': return namedKey(Named::Left, mods);
    case 'H': return namedKey(Named::Home, mods);
    case 'F': return namedKey(Named::End, mods);
    case 'P': return functionKey(1, mods);
    case 'Q': return functionKey(2, mods);
    case 'R': return functionKey(3, mods);
    case 'S': return functionKey(4, mods);
    case 'M': return std::string(1, kEnter);
    default: return {};
  }
}

// The key named by "CSI params final", "" when the station has none.
std::string csiKey(const std::vector<int>& params, char32_t final) {
  const int first = params.empty() ? 1 : params[0];
  // xterm: CSI 1;m X; some terminals put the modifier first with no 1.
  const int modParam = params.size() >= 2 ? params[1] : (final != '~' && params.size() == 1 ? first : 1);
  int mods = modParam >= 2 ? modParam - 1 : 0;
  switch (final) {
    case 'Z': return extendedKey(kShiftTab);
    case 'M': return {};  // a mouse report, not the keypad's Enter
    case '~': case '$': case '^': case '@': break;
    // The cursor keys and F1-F4 end as their SS3 forms do.
    default: return ss3Key(final, mods);
  }
  // VT220 numbered keys; rxvt marks Shift, Ctrl and both by the final character.
  if (final == '$') mods = kShift;
  if (final == '^') mods = kCtrl;
  if (final == '@') mods = kCtrl | kShift;
  switch (first) {
    case 1: case 7: return namedKey(Named::Home, mods);
    case 2: return namedKey(Named::Ins, mods);
    case 3: return namedKey(Named::Del, mods);
    case 4: case 8: return namedKey(Named::End, mods);
    case 5: return namedKey(Named::PgUp, mods);
    case 6: return namedKey(Named::PgDn, mods);
    case 11: case 12: case 13: case 14: case 15: return functionKey(first - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return functionKey(first - 11, mods);
    case 23: case 24: return functionKey(first - 12, mods);
    // rxvt's Shift+F3..F10 and VT220's F13..F20 (Shift+F3.. on the PC keyboard).
    case 25: case 26: return functionKey(first - 22, kShift);
    case 28: case 29: return functionKey(first - 23, kShift);
    case 31: case 32: case 33: case 34: return functionKey(first - 24, kShift);
    default: return {};
  }
}


struct Sequence {
  std::size_t length = 0;  // characters used, 0 when cut off at the end of the run
  std::string key;         // "" when the station has no key for it
};

// A sequence that starts with ESC at input[0].
Sequence escapeSequence(std::u32string_view in) {
  if (in.size() == 1 || in[1] == 27) return {1, std::string(1, kEscape)};
  if (in[1] == '[') {
    if (in.size() >= 3 && in[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
      if (in.size() < 4) return {0, ""};
      return {4, (in[3] >= 'A' && in[3] <= 'E') ? functionKey(static_cast<int>(in[3] - 'A' + 1), 0) : ""};
    }
    std::vector<int> params;
    bool inNumber = false;
    for (std::size_t i = 2; i < in.size(); ++i) {
      const char32_t c = in[i];
      if (c >= '0' && c <= '9') {
        if (!inNumber) params.push_back(0);
        inNumber = true;
        params.back() = params.back() * 10 + static_cast<int>(c - '0');
        if (params.back() > 9999) params.back() = 9999;
      } else if (c == ';') {
        if (!inNumber) params.push_back(0);
        inNumber = false;
      } else if (c == '$' && inNumber) {
        return {i + 1, csiKey(params, c)};  // rxvt's Shift form ends the sequence
      } else if (c >= 0x20 && c <= 0x3F) {
        inNumber = false;  // other parameter and intermediate bytes: no key of ours
        params.push_back(-1);
      } else if (c >= 0x40 && c <= 0x7E) {
        for (int p : params) if (p < 0) return {i + 1, ""};
        return {i + 1, csiKey(params, c)};
      } else {
        return {i, ""};  // broken off by a character that cannot belong to it
      }
    }
    return {0, ""};
  }
  if (in[1] == 'O') {
    std::size_t i = 2;
    int mod = 0;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') mod = std::min(mod * 10 + static_cast<int>(in[i++] - '0'), 99);
    if (i >= in.size()) return {0, ""};
    return {i + 1, ss3Key(in[i], mod >= 2 ? mod - 1 : 0)};
  }
  const std::uint8_t alt = altCode(in[1]);
  return {2, alt ? extendedKey(alt) : ""};
}

}  // namespace

void decodeInput(std::u32string_view in, std::vector<std::string>& keys) {
  std::size_t i = 0;
  while (i < in.size()) {
    const char32_t c = in[i];
    if (c == 27) {
      const Sequence s = escapeSequence(in.substr(i));
      if (s.length == 0) return;
      if (!s.key.empty()) keys.push_back(s.key);
      i += s.length;
      continue;
    }
    ++i;
    if (c == 127 || c == 8) {
      keys.emplace_back(1, kBackspace);
    } else if (c < 0x80) {
      keys.emplace_back(1, static_cast<char>(c));
    } else if (const auto b = unicodeToCp437(c); b && *b >= 0x80) {
      // The glyphs below 0x80 stand for control codes: typed, they are no key.
      keys.emplace_back(1, static_cast<char>(*b));
    }
  }
}

namespace {

struct CapabilityName {
  std::string name;
  std::string key;
};

std::vector<CapabilityName> buildCapabilities() {
  std::vector<CapabilityName> caps;
  // kf1..kf63 in xterm's order: plain, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
  static constexpr int groupMods[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  for (int n = 1; n <= 63; ++n) {
    caps.push_back({"kf" + std::to_string(n), functionKey((n - 1) % 12 + 1, groupMods[(n - 1) / 12])});
  }
  static constexpr struct { const char* name; Named key; } plain[] = {
      {"kcuu1", Named::Up},  {"kcud1", Named::Down}, {"kcub1", Named::Left}, {"kcuf1", Named::Right},
      {"khome", Named::Home}, {"kend", Named::End},  {"kpp", Named::PgUp},   {"knp", Named::PgDn},
      {"kich1", Named::Ins}, {"kdch1", Named::Del},  {"kri", Named::Up},     {"kind", Named::Down}};
  for (const auto& p : plain) caps.push_back({p.name, namedKey(p.key, 0)});
  // ncurses' extended names: kUP (Shift), kUP3 (Alt) .. kUP8, by xterm's modifier numbers.
  static constexpr struct { const char* stem; Named key; } stems[] = {
      {"kUP", Named::Up},   {"kDN", Named::Down}, {"kLFT", Named::Left}, {"kRIT", Named::Right},
      {"kHOM", Named::Home}, {"kEND", Named::End}, {"kPRV", Named::PgUp}, {"kNXT", Named::PgDn},
      {"kIC", Named::Ins},  {"kDC", Named::Del}};
  for (const auto& s : stems) {
    caps.push_back({s.stem, namedKey(s.key, kShift)});
    for (int m = 3; m <= 8; ++m) caps.push_back({s.stem + std::to_string(m), namedKey(s.key, m - 1)});
  }
  caps.push_back({"kbs", std::string(1, kBackspace)});
  caps.push_back({"kent", std::string(1, kEnter)});
  caps.push_back({"kcbt", extendedKey(kShiftTab)});
  return caps;
}

const std::vector<CapabilityName>& capabilities() {
  static const std::vector<CapabilityName> caps = buildCapabilities();
  return caps;
}

}  // namespace

std::string keyOfCapability(std::string_view name) {
  for (const auto& c : capabilities()) if (c.name == name) return c.key;
  return {};
}

const std::vector<std::string>& keyCapabilities() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& c : capabilities()) n.push_back(c.name);
    return n;
  }();
  return names;
}

}  // namespace cw
