// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tone and PC Timing screens say of a value that the settings' rules
// refuse (keyer/station_settings.h).
#include <cstdint>
#include <string>

#include "keyer/station_settings.h"

namespace cw {

// What screen C says of a tone it refuses.
std::string toneRefusal();
// What screen D says of a PC Timing below that.
std::string pcTimingRefusal(std::int16_t lowest);

}  // namespace cw
