// SPDX-License-Identifier: GPL-3.0-or-later
// Keys typed into line input: editing, Escape, over-long lines, extended keys
// and hot keys. The line must end cleanly and the cursor stay on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/line_input.h"
#include "platform/platform.h"
#include "support/sim.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// The first byte chooses number or text and whether hot keys are armed; every
// further byte is a key, byte 0 starting an extended key with the byte after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  cw::SimClock clock;
  cw::SimTerminal terminal(clock);
  cw::MemoryFiles files;
  cw::Notices notices;
  cw::Platform p(clock, clock, terminal, files, notices);
  const bool number = data[0] & 1;
  if (data[0] & 2) cw::armHotKeys(p);

  cw::Periods at = 1;
  for (std::size_t i = 1; i < size; ++i, ++at) {
    if (data[i] == 0 && i + 1 < size) {
      terminal.type(at, cw::extendedKey(data[++i]));
    } else {
      terminal.type(at, std::string(1, static_cast<char>(data[i])));
    }
  }

  for (;;) {
    try {
      if (number) {
        cw::readNumber(p, "Enter PC Timing value ");
      } else {
        const std::string text = cw::readText(p, "Input text: ");
        require(text.size() <= cw::kMaxLineLength);
      }
    } catch (const cw::Abandon& a) {
      if (a.reason == cw::Abandon::Reason::TimeUp) break;
      p.keys.hot.stepSinceTake = true;  // the caller's next step
    } catch (const cw::SimEnded&) {
      break;
    }
    require(p.display.screen.row >= 1 && p.display.screen.row <= cw::Screen::kScrollRows);
    require(p.display.screen.column >= 1 && p.display.screen.column <= cw::Screen::kColumns + 1);
  }
  require(!p.display.screen.cursorShown);
  return 0;
}
