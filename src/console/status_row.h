// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operator's status row below the station's screen: what the station does
// and what the machine does for it.
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "station/station.h"

namespace cw {

// Whether the station has an ID to key, for the status row: a text held has
// one; in the run mode the loader has looked, and an empty text has none;
// elsewhere the ID file is read as the loader reads it, at most every few
// seconds of the station's clock (a file written behind its back is seen).
class IdOnFile {
 public:
  bool has(const Station& st);

 private:
  bool known_ = false;
  bool usable_ = false;
  Periods at_ = 0;
};

// In the run mode: bursts to the next ID and to the next QSO with its group,
// tone, PC Timing, then `machine` (the sound device, the transmitter); with
// no ID, that it has none in place of the ID's count, tone and PC Timing;
// while an Escape waits for a transmission to end, what the run mode will do
// with it. Else "Menu", that there is no ID when there is none, and
// `machine`. At most 79 columns.
std::string statusRowText(const Station& st, std::string_view machine, bool hasId = true);

}  // namespace cw
