// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activities the main menu starts; each returns when it is done.
#include "station/run_mode.h"
#include "station/station.h"
#include "station/station_id.h"

namespace cw {

// A: startRunMode (station/run_mode.h)
IdLoad editStationId(Station& st);   // B
void toneScreen(Station& st);        // C
void timingScreen(Station& st);      // D
void speedTest(Station& st);         // E
void viewStationId(Station& st);     // F

// Carries out the ID loader's hand-over: Editor opens the ID editor, Failed
// starts the run mode without loading again; either ends at the main menu.
void followHandOver(Station& st, IdLoad outcome);

}  // namespace cw
