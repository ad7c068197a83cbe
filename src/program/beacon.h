// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beacon (--unattended): no terminal, no menu, in real time on the sound
// device or offline into a recording.
#include "program/options.h"

namespace cw {

// The beacon on the machine, in real time or offline: the ID check, the log,
// the devices. Returns the exit status.
int beaconMain(const Options& o);

}  // namespace cw
