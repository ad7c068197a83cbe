// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock/virtual_clock.h"

#include "platform/abandon.h"

namespace cw {

VirtualClock::VirtualClock(Periods limit, std::time_t start)
    : limit_(limit), start_(start), startHundredths_(localHundredthsOfDay(start, 0)) {}

void VirtualClock::waitUntil(Periods t) {
  if (t > limit_) {
    // A limit already behind now_ must not move the clock back.
    now_ = limit_ > now_ ? limit_ : now_;
    throw Abandon{Abandon::Reason::TimeUp};
  }
  if (t > now_) now_ = t;
}

// One period past the limit, so that waitUntil throws TimeUp.
void VirtualClock::waitForInput() { waitUntil(limit_ + 1); }

std::int64_t VirtualClock::elapsedHundredths() const {
  return static_cast<std::int64_t>(static_cast<double>(now_) * kPeriodSeconds * 100.0);
}

std::int64_t VirtualClock::hundredthsOfDay() {
  // Wraps at midnight: a start at 8639900 plus 200 elapsed gives 100.
  return (startHundredths_ + elapsedHundredths()) % kHundredthsPerDay;
}

std::time_t VirtualClock::wallSeconds() const {
  // Adding 50 rounds to the nearest second: 149 hundredths give 1, 150 give 2.
  return start_ + static_cast<std::time_t>((elapsedHundredths() + 50) / 100);
}

}  // namespace cw
