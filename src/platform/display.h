// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display: the screen as the program writes it, each change shown once
// its moment of the schedule is heard, with the echo of marked text.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock/sound_period.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace cw {

// A screen as it stood at a schedule moment, shown once that moment is heard.
struct TimedScreen {
  Periods at = 0;
  Screen screen;
  std::string echo;  // text marked for the echo first on this screen, for `echoShown`
};

class Display {
 public:
  explicit Display(Terminal& terminal) : terminal_(terminal) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The screen as the program writes it.
  Screen screen;
  // Text marked for the echo, handed over when it is heard (code page 437, "\n"
  // for each line end); none: nothing is gathered.
  std::function<void(std::string_view)> echoShown;
  // Whatever print() prints, as it is printed, for whoever keeps a record of it.
  std::function<void(std::string_view text, bool lineEnd)> printed;

  void print(std::string_view text, bool lineEnd);
  // Marks printed text for the echo: handed to `echoShown` once the screen that
  // shows it is heard. Nothing when no one takes the echo.
  void echoWhenHeard(std::string_view text, bool lineEnd);
  // The screen as it stands belongs to the schedule's moment `scheduleNow`: it
  // is shown once that is heard. Screens stamped earlier that are heard by now
  // are shown, the newest of them.
  void show(Periods scheduleNow, Periods heard);
  // When the next screen waiting is heard; kNever for none.
  Periods nextDue() const { return later_.empty() ? kNever : later_.front().at; }

  const std::deque<TimedScreen>& later() const { return later_; }
  const std::string& echoPending() const { return echoPending_; }

 private:
  void handEcho(std::string& echo);
  Terminal& terminal_;
  std::deque<TimedScreen> later_;  // changes not yet heard, in time order
  std::string echoPending_;        // marked, not yet on a screen stamped with its moment
};

// The local time of day as hh:mm:ss, seconds rounded from hundredths.
std::string timeTextOf(std::int64_t hundredthsOfDay);

}  // namespace cw
