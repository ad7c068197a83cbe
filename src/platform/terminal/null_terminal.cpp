// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/null_terminal.h"

namespace cw {

// Sends notices to the queue when one is set, else straight to the stream, and takes window size
// changes only where waits poll the pipe.
void NullTerminal::notice(std::string_view line) {
  if (queued) {
    queued->push("cwstation: " + std::string(line) + "\n");
    return;
  }
  std::fprintf(notices_, "cwstation: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(notices_);
}

void NullTerminal::readKeys(std::vector<std::string>&) {
  if (pipeWakes_) signals_.takeResize();
}

}  // namespace cw
