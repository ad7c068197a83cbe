// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/say_error.h"

namespace cw {

void sayError(std::string_view line, std::FILE* to) {
  // Written whole, whatever the line holds.
  std::fputs("cwstation: ", to);
  std::fwrite(line.data(), 1, line.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace cw
