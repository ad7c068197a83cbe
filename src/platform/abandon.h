// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one exception that unwinds activities up to the top level.
namespace cw {

// Thrown at a step boundary to abandon every activity up to the top level,
// for one reason: the operator's restart (F1), menu (F2) or quit (F10); a
// signal that ends the program with `status`; the end of the station time of a
// render; an output the run cannot go on without (a beacon's standard output)
// that can no longer be written, ending with `status`; or a sound device away
// for longer than the program may run without it, ending with `status`.
struct Abandon {
  enum class Reason { Restart, Menu, Quit, Signal, TimeUp, OutputLost, DeviceGone } reason = Reason::Menu;
  int status = 0;
};

// The exit status of a program ended because its sound device stayed away.
inline constexpr int kDeviceGoneStatus = 3;

}  // namespace cw
