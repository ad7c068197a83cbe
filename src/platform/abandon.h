// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one exception that unwinds activities up to the top level.
#include "platform/terminal/hot_keys.h"

namespace cw {

// Thrown at a step boundary to abandon every activity up to the top level: a
// hot key taken, a signal that ends the program with `status`, the end of the
// station time of a render, an output the run cannot go on without (a beacon's
// standard output) that can no longer be written, ending with `status`, or a
// sound device away for longer than the program may run without it.
struct Abandon {
  enum class Reason { HotKey, Signal, TimeUp, OutputLost, DeviceGone } reason = Reason::HotKey;
  HotKey key = HotKey::F2;
  int status = 0;
};

// The exit status of a program ended because its sound device stayed away.
inline constexpr int kDeviceGoneStatus = 3;

}  // namespace cw
