// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock/time_of_day.h"

#include <cstdio>

namespace cw {

std::string durationText(std::int64_t seconds) {
  char buf[32];
  // Minutes and seconds wrap at 60 and hours do not: 90061 s gives "25:01:01".
  std::snprintf(buf, sizeof buf, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

std::int64_t localHundredthsOfDay(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // A hundredth is 10,000,000 ns and the division drops the rest, so 999,999,999 ns gives 99 and
  // never carries into the next second.
  return (local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec) * 100 + nanoseconds / 10000000;
}

std::int64_t SystemTimeOfDay::hundredthsOfDay() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return localHundredthsOfDay(ts.tv_sec, ts.tv_nsec);
}

}  // namespace cw
