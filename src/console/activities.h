#pragma once
// The activities the main menu starts; each returns when it is done.
#include "keyer/station.h"

namespace cw {

void startRunMode(Station& st);    // A
void editStationId(Station& st);   // B
void toneScreen(Station& st);      // C
void timingScreen(Station& st);    // D
void speedTest(Station& st);       // E
void viewStationId(Station& st);   // F

}  // namespace cw
