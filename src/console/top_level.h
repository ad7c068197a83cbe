// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The top level: start-up sequence, main menu, hot-key actions, program end.
#include <string>
#include <vector>

#include "station/station.h"

namespace cw {

// The whole life of the program; returns its exit status.
int runProgram(Station& st);
void startUpSequence(Station& st);
void drawMainMenu(Station& st);
// Silences all sound at once, closes the sound outputs, unkeys the transmitter.
void exitProgram(Station& st);

// The rows of the main menu: row number and text, each drawn at column 15.
struct MenuRow {
  int row;
  const char* text;
};
const std::vector<MenuRow>& mainMenuRows();

}  // namespace cw
