// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration file: one option a line by its long name, `key = value`,
// with blank lines and comments (`#` or `;` first on the line) left out. A value
// may stand in double quotes, which keeps blanks at its ends.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cw {

// CWSTATION_CONFIG_FILE comes from the build: /etc/cwstation.conf unless configured otherwise.
inline constexpr const char* kDefaultConfigPath = CWSTATION_CONFIG_FILE;

struct ConfigEntry {
  int line = 0;       // 1-based
  std::string key;    // the option's long name without "--"
  std::string value;
};

// The entries of a file's text in their order, or one line naming the line
// that is not `key = value`.
std::variant<std::vector<ConfigEntry>, std::string> parseConfigText(std::string_view text);

}  // namespace cw
