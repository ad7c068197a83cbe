// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <cmath>
#include <cstdio>

namespace cw {

// Hands over the echo of screens that are shown, or passed over for a later one.
static void echoShown(Platform& p, std::string& echo) {
  if (echo.empty()) return;
  if (p.display.echoShown) p.display.echoShown(echo);
  echo.clear();
}

void showScreen(Platform& p) {
  if (p.input.statusLine) p.ports.terminal.status(p.input.statusLine());
  const Periods heard = p.ports.clock.playedOut();
  if (p.display.screen.dirty) {
    p.display.screen.dirty = false;
    // The screen as it stands belongs to the schedule's moment: shown once
    // that is heard, so that the echo follows the sound.
    if (p.sound.schedule.now <= heard) {
      for (auto& later : p.display.later) echoShown(p, later.echo);
      p.display.later.clear();
      p.ports.terminal.show(p.display.screen);
      echoShown(p, p.display.echoPending);
    } else if (!p.display.later.empty() && p.display.later.back().at == p.sound.schedule.now) {
      p.display.later.back().screen = p.display.screen;
      p.display.later.back().echo += p.display.echoPending;
      p.display.echoPending.clear();
    } else {
      p.display.later.push_back({p.sound.schedule.now, p.display.screen, std::move(p.display.echoPending)});
      p.display.echoPending.clear();
    }
  }
  // Of the screens now heard only the newest is shown.
  std::size_t due = 0;
  while (due < p.display.later.size() && p.display.later[due].at <= heard) ++due;
  if (due == 0) return;
  for (std::size_t i = 0; i < due; ++i) echoShown(p, p.display.later[i].echo);
  p.ports.terminal.show(p.display.later[due - 1].screen);
  p.display.later.erase(p.display.later.begin(), p.display.later.begin() + static_cast<std::ptrdiff_t>(due));
}

std::string timeTextOf(std::int64_t hundredths) {
  std::int64_t seconds = (hundredths % kHundredthsPerDay + 50) / 100;  // 50 and above round up
  seconds %= 24 * 60 * 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

// Read when the schedule's moment is heard, as the screen shows it then.
std::string timeText(Platform& p) {
  return timeTextOf(p.ports.timeOfDay.hundredthsOfDay() + std::llround(secondsAhead(p) * 100));
}

template <typename F>
static void screenStep(Platform& p, F&& f) {
  stepBoundary(p);
  f(p.display.screen);
  stepDone(p);
  stepBoundary(p);
}

void clearScreen(Platform& p) {
  screenStep(p, [](Screen& s) { clearScreen(s); });
}

void moveCursor(Platform& p, int row, int column) {
  screenStep(p, [&](Screen& s) { moveCursor(s, row, column); });
}

void printText(Platform& p, std::string_view text, bool lineEnd) {
  screenStep(p, [&](Screen& s) {
    printText(s, text, lineEnd);
    if (p.display.printed) p.display.printed(text, lineEnd);
  });
}

void echoWhenHeard(Platform& p, std::string_view text, bool lineEnd) {
  if (!p.display.echoShown) return;
  p.display.echoPending += text;
  if (lineEnd) p.display.echoPending += '\n';
}

void printNumber(Platform& p, std::int16_t value, bool lineEnd) {
  screenStep(p, [&](Screen& s) { printText(s, numberText(value), lineEnd); });
}

}  // namespace cw
