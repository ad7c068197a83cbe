#include "station/station_id.h"

// Interim: no ID file support yet; nothing is keyed.
namespace cw {
IdLoad loadStationId(Station& st) {
  st.run.idLoaded = 1;
  return IdLoad::Failed;
}
bool loadStationIdOrHandOver(Station& st) { return loadStationId(st) == IdLoad::Held; }
bool sendStationId(Station&) { return true; }
}  // namespace cw
