// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What goes on the air: the station says where keying begins and ends, by the
// scope the operator chose; the platform keys the transmitter around it.
#include "platform/keying.h"
#include "station/station.h"

namespace cw {

// Keyed while it lives, when the station keys `what`: an activity (the run
// mode, the speed test, the editor's ID) or a transmission (an ID, a QSO, the
// speed test's text). Ends as the activity does, a hot key's unwinding included.
class OnAir {
 public:
  OnAir(Station& st, KeyingScope what) : platform_(st.platform), keyed_(st.keyingScope == what) {
    if (keyed_) beginKeying(platform_);
  }
  ~OnAir() {
    if (keyed_) endKeying(platform_);
  }
  OnAir(const OnAir&) = delete;
  OnAir& operator=(const OnAir&) = delete;

 private:
  Platform& platform_;
  bool keyed_;
};

}  // namespace cw
