// SPDX-License-Identifier: GPL-3.0-or-later
// Typed lines through the two line-input parsers. Besides not crashing, the
// results must keep the rules that the screens rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/line_input.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void checkText(std::string_view line) {
  const auto item = cw::parseTextItem(line);
  require(item == cw::parseTextItem(line));
  if (!item) return;
  const std::string& text = *item;
  require(text.size() <= line.size());
  require(line.find(text) != std::string_view::npos);
  const std::size_t first = line.find_first_not_of(' ');
  if (first != std::string_view::npos && line[first] == '"') {
    require(text.find('"') == std::string::npos);
  } else {
    // Unquoted: one item, no blanks around it.
    require(text.find(',') == std::string::npos);
    require(text.empty() || (text.front() != ' ' && text.back() != ' '));
  }
}

// A line of only an optional sign and a few digits has a value anyone can check.
void checkNumber(std::string_view line) {
  const cw::ParsedNumber n = cw::parseNumberItem(line);
  const cw::ParsedNumber again = cw::parseNumberItem(line);
  require(n.status == again.status && n.value == again.value);

  std::string_view s = line;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) {
    require(n.status == cw::ParsedNumber::Status::Ok && n.value == 0);
    return;
  }
  std::size_t i = (s.front() == '+' || s.front() == '-') ? 1 : 0;
  const std::size_t digitsStart = i;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i != s.size() || i == digitsStart || i - digitsStart > 12) return;
  long long v = std::atoll(std::string(s.substr(digitsStart)).c_str());
  if (s.front() == '-') v = -v;
  if (v < -32768 || v > 32767) {
    require(n.status == cw::ParsedNumber::Status::Overflow);
  } else {
    require(n.status == cw::ParsedNumber::Status::Ok && n.value == v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  checkText(line);
  checkNumber(line);
  return 0;
}
