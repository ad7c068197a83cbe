// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line input: the prompt, "? ", the typed line with echo and correction, and
// the rules by which a line gives a text item or a number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cw {

struct Platform;

inline constexpr std::size_t kMaxLineLength = 255;

// The text item of a line, or nothing when the line must be typed again.
std::optional<std::string> parseTextItem(std::string_view line);

struct ParsedNumber {
  enum class Status { Ok, Overflow, Redo } status = Status::Redo;
  std::int16_t value = 0;
};
// The number of a line, rounded to the nearest integer with ties to even.
ParsedNumber parseNumberItem(std::string_view line);

// Both ask again with "Redo from start" until a line is accepted. Hot keys
// pressed meanwhile stay pending: they act at the caller's next step boundary.
std::string readText(Platform& p, std::string_view prompt);
std::int16_t readNumber(Platform& p, std::string_view prompt);

}  // namespace cw
