// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What goes on the air: the station says where the PTT is asked for and where
// it ends, by the scope the operator chose; the platform keys the transmitter
// around it.
#include "station/station.h"

namespace cw {

// Keyed while it lives, when the station keys `what`: an activity (the run
// mode, the speed test, the editor's ID) or a transmission (an ID, a QSO, the
// speed test's text). Ends as the activity does, a hot key's unwinding included.
class OnAir {
 public:
  OnAir(Station& st, PttScope what) : platform_(st.platform), keyed_(st.pttScope == what) {
    if (keyed_) beginPtt(platform_);
  }
  ~OnAir() {
    if (keyed_) endPtt(platform_);
  }
  OnAir(const OnAir&) = delete;
  OnAir& operator=(const OnAir&) = delete;

 private:
  Platform& platform_;
  bool keyed_;
};

}  // namespace cw
