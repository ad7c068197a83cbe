// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local time of day that time stamps show. It is not the schedule's clock:
// the schedule counts sound periods from the generator's start, while the time
// of day follows the system's wall clock, its time zone and its corrections.
#include <cstdint>
#include <ctime>
#include <string>

namespace cw {

class TimeOfDay {
 public:
  virtual ~TimeOfDay() = default;
  // Local time of day in hundredths of a second since midnight.
  virtual std::int64_t hundredthsOfDay() = 0;
};

// The local time of day of a moment, hundredths rounded down.
std::int64_t localHundredthsOfDay(std::time_t seconds, long nanoseconds);

// "h:mm:ss" of a number of whole seconds, hours unbounded.
std::string durationText(std::int64_t seconds);

// The system's wall clock.
class SystemTimeOfDay final : public TimeOfDay {
 public:
  std::int64_t hundredthsOfDay() override;
};

}  // namespace cw
