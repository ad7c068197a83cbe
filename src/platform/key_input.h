// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyboard as the station's flow reads it: the key stream, the hot keys
// captured out of it, and the rule by which a step boundary takes them.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/terminal/hot_keys.h"
#include "platform/terminal/terminal.h"

namespace cw {

struct KeyInput {
  HotKeys hot;
  std::deque<std::string> keyStream;  // typed keys not yet read by pollKey or line input
  std::uint64_t keysTyped = 0;        // every key that ever entered the key stream

  // Reads what the terminal has: keys into the key stream, armed hot keys into
  // the pending ones. True when F10 was among those captured now.
  bool read(Terminal& terminal);
  // True from the capture of F10 (or a signal that ends the program) on.
  bool quitting(Terminal& terminal) const;
  // The step boundary's own rule: a signal that ends the program, or else one
  // pending hot key, is taken by throwing Abandon.
  void takeAtBoundary(Terminal& terminal);
  // Throws Abandon at once when a signal asks the program to end.
  static void throwOnQuitSignal(Terminal& terminal);
  // A step was performed since the last hot key was taken.
  void stepDone() { hot.stepSinceTake = true; }
  void arm();
  // The next key of the stream, consumed; "" when none waits.
  std::string next();
  // A key waits to be read, or (with hotKeysWake) a hot key to be taken.
  bool waiting(bool hotKeysWake) const;

 private:
  std::vector<std::string> incoming_;  // scratch for Terminal::readKeys
};

}  // namespace cw
