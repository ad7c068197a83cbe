// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/say_error.h"
#include "platform/terminal/null_terminal.h"

namespace cw {

void NullTerminal::notice(std::string_view line) {
  if (queued) {
    queued->push(errorLine(line));
    return;
  }
  sayError(line, notices_);
}

void NullTerminal::readKeys(std::vector<std::string>&) {
  if (pipeWakes_) signals_.takeResize();
}

}  // namespace cw
