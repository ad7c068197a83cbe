// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beacon (--unattended): no terminal, no menu, in real time on the sound
// device or offline into a recording.
#include "program/options.h"
#include "program/station_lock.h"

namespace cw {

// The beacon on the machine, in real time or offline: the ID check, the log,
// the devices. Returns the exit status.
// `here` is the station's hold on its directory, taken by the caller for a
// beacon in real time (a render takes none).
int beaconMain(const Options& o, StationLock& here);

}  // namespace cw
