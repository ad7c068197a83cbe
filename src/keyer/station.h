#pragma once
// The whole station as its operations see it: the machine, the two records and
// the little state that single operations keep between calls.
#include <cstdint>

#include "keyer/station_settings.h"
#include "platform/platform.h"

namespace cw {

struct Station {
  explicit Station(Platform& platform) : io(platform) {}
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  Platform& io;
  StationSettings settings;
  StationRunState run;
  std::int16_t unit = 0;                  // keying unit in ticks, set by keyText
  std::uint32_t randomState = 0x050000;   // 24-bit state of the random generator
};

}  // namespace cw
