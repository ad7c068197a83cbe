#include "console/activities.h"
#include "console/placeholder.h"

namespace cw {
void editStationId(Station& st) { placeholderScreen(st, "Station ID editor"); }
void viewStationId(Station& st) { placeholderScreen(st, "Station ID viewer"); }
}  // namespace cw
