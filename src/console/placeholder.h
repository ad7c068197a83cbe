#pragma once
// A stand-in screen for an activity not built yet: its title, then any key returns.
#include "keyer/station.h"

namespace cw {
void placeholderScreen(Station& st, const char* title);
}
