// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operator sees and types: the screen shown, keys read.
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/pacer.h"

namespace cw {

struct Screen;

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the screen as it stands.
  virtual void show(const Screen& screen) = 0;
  // A line about the machine (not the system's own screen), shown below the screen.
  virtual void notice(std::string_view line) = 0;
  // What the station is doing, for the operator's status row below the screen;
  // a notice takes that row for a few seconds and then gives it back. Called
  // before every wait; "" leaves the row to the notices alone.
  virtual void status(std::string_view) {}
  // Appends the keys typed since the last call, never waits. Each key is one
  // character, or character 0 and the PC scan code for an extended key.
  virtual void readKeys(std::vector<std::string>& keys) = 0;
  // Its descriptor was found readable: input has come, and the next readKeys looks.
  virtual void woke() {}
  // The descriptors whose input should end the program's sleeps (keys, signals).
  virtual std::vector<int> wakeFds() const { return {}; }
  // When the terminal next changes of itself (a notice's turn is over, a
  // status row waits to be painted); kNoTime for never. timePassed() then
  // makes the change.
  virtual SteadyTime nextChange() const { return kNoTime; }
  virtual void timePassed() {}
  virtual void beep() = 0;
  // The number of a signal that asks the program to end (SIGINT, SIGTERM, SIGHUP), or 0.
  virtual int quitSignal() = 0;
};

}  // namespace cw
