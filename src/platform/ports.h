// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine's services the platform reaches: one interface each.
#include "platform/clock/clock.h"
#include "platform/clock/time_of_day.h"
#include "platform/files/files.h"
#include "platform/notices.h"
#include "platform/terminal/terminal.h"

namespace cw {

// The machine's services, as the program reaches them.
struct Ports {
  Clock& clock;
  TimeOfDay& timeOfDay;
  Terminal& terminal;
  FileStore& files;
  Notices& notices;
};

}  // namespace cw
