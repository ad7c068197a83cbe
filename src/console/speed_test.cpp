#include "console/activities.h"
#include "console/placeholder.h"

namespace cw {
void speedTest(Station& st) { placeholderScreen(st, "Speed test"); }
}  // namespace cw
