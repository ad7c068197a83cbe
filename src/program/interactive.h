// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interactive program: the operator's menu on the terminal.
#include "program/options.h"

namespace cw {

// The station on the terminal, the sound device and any recording, PTT, log
// and page. Returns the exit status.
int interactiveMain(const Options& o);

}  // namespace cw
