// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes to a descriptor that a reader on the other side may stop taking from
// (standard output into a pipe or a terminal): it waits for room, but never
// past a quit signal, so that a stalled reader cannot keep the program alive.
#include <string_view>

namespace cw {

class SignalPipe;

struct StreamWrite {
  enum class Result { Written, Failed, Stopped } result = Result::Written;
  int error = 0;  // errno when Failed
};

// Writes all of `bytes` to `fd`. Stopped (some bytes may be written) when a
// quit signal came first: the program is ending. `signals`, when given, wakes
// the wait; window size changes on it are drained.
StreamWrite writeStream(int fd, std::string_view bytes, SignalPipe* signals);

}  // namespace cw
