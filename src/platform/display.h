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

namespace cw {

struct Platform;

// A screen as it stood at a schedule moment, shown once that moment is heard.
struct TimedScreen {
  Periods at = 0;
  Screen screen;
  std::string echo;  // text marked for the echo first on this screen, for `echoShown`
};

// The screen as the program writes it, and as it is shown: each change once
// its schedule moment is heard.
struct Display {
  Screen screen;
  std::deque<TimedScreen> later;  // changes not yet heard, in time order
  // Text marked for the echo (echoWhenHeard), handed over when it is heard
  // (code page 437, "\n" for each line end); none: nothing is gathered.
  std::function<void(std::string_view)> echoShown;
  std::string echoPending;  // marked, not yet on a screen stamped with its moment
  // Whatever printText prints, as it is printed, for whoever keeps a record of it.
  std::function<void(std::string_view text, bool lineEnd)> printed;
};

// Shows the screen on the terminal if it changed.
void showScreen(Platform& p);
void clearScreen(Platform& p);
void moveCursor(Platform& p, int row, int column);
void printText(Platform& p, std::string_view text, bool lineEnd);
void printNumber(Platform& p, std::int16_t value, bool lineEnd);
// Marks printed text for the echo: handed to `echoShown` once the screen that
// shows it is heard. Nothing when no one takes the echo.
void echoWhenHeard(Platform& p, std::string_view text, bool lineEnd);
// The local time of day as hh:mm:ss, seconds rounded from hundredths.
std::string timeText(Platform& p);
std::string timeTextOf(std::int64_t hundredthsOfDay);

}  // namespace cw
