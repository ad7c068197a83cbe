#pragma once
// The run mode after its ID load: clear screen, prompt, run loop until Escape.
#include "keyer/station.h"

namespace cw {
void runModeAfterLoad(Station& st);
}
