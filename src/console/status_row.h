// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operator's status row below the station's screen: what the station does
// and what the machine does for it, as the station's facts have it.
#include <string>

#include "station/station_facts.h"

namespace cw {

// The row is never longer than this: the 80th column would scroll some terminals.
inline constexpr std::size_t kStatusRowColumns = 79;

// What matters most comes first: the control operator's switch, or the PTT's
// state; then what the station sends and what comes next (in the run mode:
// what is on the air, the bursts to the next ID and QSO with its group, or
// that it has no ID; while an Escape waits for a transmission to end, what the
// run mode will do with it; else "Menu", or what sounds), the tone and PC
// Timing, and the sound device. Too long, the tone and PC Timing go first,
// then the device's name is cut; "no sound" always shows.
std::string statusRowText(const StationFacts& f);

}  // namespace cw
