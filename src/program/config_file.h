// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration file: one option a line by its long name, `key = value`,
// with blank lines and comments (`#` or `;` first on the line, or `#` after a
// blank behind a value) left out. A value may stand in double quotes, which
// keep blanks at its ends and a `#` inside. Each key stands once.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cw {

// CWSTATION_CONFIG_FILE comes from the build: /etc/cwstation.conf unless configured otherwise.
inline constexpr const char* kDefaultConfigPath = CWSTATION_CONFIG_FILE;

// The largest configuration file read: anything longer is no configuration
// (a log or a recording named by mistake) and is refused unread.
inline constexpr std::size_t kMaxConfigBytes = 1 << 20;

struct ConfigEntry {
  int line = 0;       // 1-based
  std::string key;    // the option's long name without "--"
  std::string value;
};

// The entries of a file's text in their order, or one line naming the line
// that is not `key = value`, or the two lines that set one key.
std::variant<std::vector<ConfigEntry>, std::string> parseConfigText(std::string_view text);

// Text from a file or a command line as a message shows it: control bytes,
// and bytes that are no UTF-8, escaped (\e, \t, \x00 ...), so that they can
// neither move the cursor nor end the line; longer than `most` bytes, it is
// cut there and marked "...". A value quoted in a message is shown with the
// default; a whole message line, made of such values, with kMessageBytes.
inline constexpr std::size_t kMessageBytes = 1024;
std::string shownText(std::string_view text, std::size_t most = 64);

}  // namespace cw
