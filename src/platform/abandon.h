#pragma once
// The one exception that unwinds activities up to the top level.
#include "platform/terminal/hot_keys.h"

namespace cw {

// Thrown at a step boundary to abandon every activity up to the top level: a
// hot key taken, a signal that ends the program with `status`, or the end of
// the station time of a render.
struct Abandon {
  enum class Reason { HotKey, Signal, TimeUp } reason = Reason::HotKey;
  HotKey key = HotKey::F2;
  int status = 0;
};

}  // namespace cw
