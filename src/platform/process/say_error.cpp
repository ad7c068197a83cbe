// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/say_error.h"

namespace cw {

std::string errorLine(std::string_view line) {
  std::string text = "cwstation: ";
  text += line;
  text += '\n';
  return text;
}

void sayError(std::string_view line, std::FILE* to) {
  // Written whole, whatever the line holds.
  const std::string text = errorLine(line);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

}  // namespace cw
