#pragma once
// The one exception that unwinds activities up to the top level.
#include "platform/terminal/hot_keys.h"

namespace cw {

// Thrown at a step boundary to abandon every activity up to the top level: a
// hot key taken, a signal that ends the program with `status`, the end of the
// station time of a render, or an output the run cannot go on without (a
// beacon's standard output) that can no longer be written, ending with `status`.
struct Abandon {
  enum class Reason { HotKey, Signal, TimeUp, OutputLost } reason = Reason::HotKey;
  HotKey key = HotKey::F2;
  int status = 0;
};

}  // namespace cw
