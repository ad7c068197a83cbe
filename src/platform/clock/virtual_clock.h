// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock of a render: it runs as fast as the renderer, every wait over at
// once, and it stands for a station started at a real moment, so that time
// stamps and log dates read as if the station had run from then. At its limit
// the station time is over: the wait that would pass it abandons the activity.
#include <ctime>

#include "platform/clock/clock.h"
#include "platform/clock/time_of_day.h"

namespace cw {

class VirtualClock final : public Clock, public TimeOfDay {
 public:
  VirtualClock(Periods limit, std::time_t start);
  Periods now() override { return now_; }
  // Jumps to t; past the limit, stands at the limit and throws Abandon (TimeUp).
  void waitUntil(Periods t) override;
  // A render has no keyboard: waiting for input uses the station time up.
  void waitForInput() override;
  std::int64_t hundredthsOfDay() override;
  // The wall-clock moment the schedule has reached, in whole seconds rounded
  // as the time stamps round them.
  std::time_t wallSeconds() const;

 private:
  std::int64_t elapsedHundredths() const;  // since the start, rounded down
  Periods now_ = 0;
  Periods limit_;
  std::time_t start_;
  std::int64_t startHundredths_;
};

}  // namespace cw
