// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operator's status row below the station's screen: what the station does
// and what the machine does for it.
#include <string>
#include <string_view>

#include "station/station.h"

namespace cw {

// In the run mode: bursts to the next ID and to the next QSO with its group,
// tone, PC Timing, then `machine` (the sound device, the transmitter). Else
// "Menu" and `machine`. At most 79 columns.
std::string statusRowText(const Station& st, std::string_view machine);

}  // namespace cw
