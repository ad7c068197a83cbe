#include "console/activities.h"
#include "console/placeholder.h"

namespace cw {
void toneScreen(Station& st) { placeholderScreen(st, "CW tone frequency"); }
void timingScreen(Station& st) { placeholderScreen(st, "PC timing"); }
}  // namespace cw
