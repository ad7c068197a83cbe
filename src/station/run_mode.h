// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run mode (menu A): its ID load, clear screen, prompt, run loop until Escape.
#include <deque>
#include <optional>
#include <string>

#include "station/air_kind.h"
#include "station/qso.h"
#include "station/station.h"
#include "station/station_id.h"

namespace cw {

inline constexpr const char* kRunModePrompt = "                Press F2 for Program MENU  or  F10 to Quit.";

// Menu A: the ID loader, then the run mode until Escape. A failed load runs the
// run mode all the same; Editor is returned, the run mode not started, when the
// loader hands over to the ID editor.
IdLoad startRunMode(Station& st);

// The run mode without the loader: clear screen, prompt, run loop.
IdLoad runModeAfterLoad(Station& st);

// Noise bursts with the ID and QSO cadence; Held when the pass's last poll read
// Escape. burstCount starts at 0, idCount goes on from where it stands. Inside
// the run mode the ID is always loaded; should an ID's loader hand over all the
// same, the run loop ends with its outcome.
IdLoad runLoop(Station& st);

// Where the run loop's cadence stands with `onAir` sounding: the bursts to the
// next ID (none before the next QSO: the ID's count is past its interval, or
// the ID sounds) and to the next QSO with its group. A QSO that sounds counts
// as over: both counts start again after it, and the other group is next.
struct Cadence {
  std::optional<int> burstsToId;
  const QsoGroup* nextQso = nullptr;
  int burstsToQso = 0;
};
Cadence cadenceOf(const StationSettings& s, const StationRunState& r, AirKind onAir);

// What the run loop makes of the keys that wait while a transmission holds
// its polls back: from the first poll after it on, each poll takes one key
// and only the third of a pass counts, so an Escape ends the run mode only
// where the third poll of a pass takes it; any other is dropped.
enum class WaitingEscape { None, Dropped, EndsRunMode };
WaitingEscape waitingEscape(const std::deque<std::string>& keys);

}  // namespace cw
