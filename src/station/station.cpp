// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station.h"

namespace cw {

// Routes the platform's print and notice callbacks to this object's records.
Station::Station(Platform& p) : platform(p) {
  platform.display.printed = [this](std::string_view text, bool lineEnd) { recordPrinted(*this, text, lineEnd); };
  platform.ports.notices.logged = [this](const std::string& line) { recordNotice(*this, line); };
}

Station::~Station() {
  // Both callbacks hold `this`, so they are cleared before the object is gone.
  platform.display.printed = nullptr;
  platform.ports.notices.logged = nullptr;
}

}  // namespace cw
