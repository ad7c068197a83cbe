// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interactive program: the operator's menu on the terminal.
#include "program/options.h"
#include "program/station_lock.h"

namespace cw {

// The station on the terminal, the sound device and any recording, PTT, log
// and page. Returns the exit status.
// `here` is the station's hold on its directory, taken by the caller.
int interactiveMain(const Options& o, StationLock& here);

}  // namespace cw
