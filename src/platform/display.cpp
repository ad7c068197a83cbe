// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display.h"

#include <cstdio>

namespace cw {

// Hands over the echo of screens that are shown, or passed over for a later one.
void Display::handEcho(std::string& echo) {
  if (echo.empty()) return;
  if (echoShown) echoShown(echo);
  echo.clear();
}

void Display::show(Periods scheduleNow, Periods heard) {
  if (screen.dirty) {
    screen.dirty = false;
    // The screen as it stands belongs to the schedule's moment: shown once
    // that is heard, so that the echo follows the sound.
    if (scheduleNow <= heard) {
      for (auto& l : later_) handEcho(l.echo);
      later_.clear();
      terminal_.show(screen);
      handEcho(echoPending_);
    } else if (!later_.empty() && later_.back().at == scheduleNow) {
      later_.back().screen = screen;
      later_.back().echo += echoPending_;
      echoPending_.clear();
    } else {
      later_.push_back({scheduleNow, screen, std::move(echoPending_)});
      echoPending_.clear();
    }
  }
  // Of the screens now heard only the newest is shown.
  std::size_t due = 0;
  while (due < later_.size() && later_[due].at <= heard) ++due;
  if (due == 0) return;
  for (std::size_t i = 0; i < due; ++i) handEcho(later_[i].echo);
  terminal_.show(later_[due - 1].screen);
  later_.erase(later_.begin(), later_.begin() + static_cast<std::ptrdiff_t>(due));
}

void Display::print(std::string_view text, bool lineEnd) {
  printText(screen, text, lineEnd);
  if (printed) printed(text, lineEnd);
}

void Display::echoWhenHeard(std::string_view text, bool lineEnd) {
  if (!echoShown) return;
  echoPending_ += text;
  if (lineEnd) echoPending_ += '\n';
}

std::string timeTextOf(std::int64_t hundredths) {
  std::int64_t seconds = (hundredths % kHundredthsPerDay + 50) / 100;  // 50 and above round up
  seconds %= 24 * 60 * 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

}  // namespace cw
