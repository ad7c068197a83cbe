#include "console/activities.h"
#include "console/placeholder.h"

namespace cw {
void startRunMode(Station& st) { placeholderScreen(st, "Run mode"); }
}  // namespace cw
