// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --tune SECONDS: the transmitter keyed with the station's steady tone (its
// frequency, waveform, edges and level), for setting the drive level against
// the transmitter's ALC, for at most SECONDS; F10, any quit signal and the
// transmit-time limit end it sooner. It runs only where no station runs: the
// caller holds the station's directory for it.
#include "program/options.h"
#include "program/station_lock.h"

namespace cw {

int tuneMain(const Options& o, StationLock& here);

}  // namespace cw
