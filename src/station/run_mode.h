#pragma once
// The run mode after its ID load: clear screen, prompt, run loop until Escape.
#include "keyer/station.h"

namespace cw {

inline constexpr const char* kRunModePrompt = "                Press F2 for Program MENU  or  F10 to Quit.";

void runModeAfterLoad(Station& st);

// Noise bursts with the ID and QSO cadence; returns when the pass's last poll
// read Escape. burstCount starts at 0, idCount goes on from where it stands.
void runLoop(Station& st);

}  // namespace cw
