#include "console/unattended.h"

#include "console/activities.h"
#include "console/top_level.h"
#include "platform/sim.h"
#include "station/station_id.h"

namespace cw {

BeaconId readBeaconId(FileStore& files) {
  // The loader works on a station; a throwaway one on the simulated machine
  // reads the file by the very same rules without opening any device.
  SimClock clock;
  SimTerminal terminal(clock);
  Platform io(clock, terminal, files);
  Station probe(io);
  const IdLoad outcome = loadStationId(probe);
  const std::string how = "; a beacon must identify: write one with menu B of the interactive program "
                          "(cwstation without --unattended, started in this directory)";
  if (outcome == IdLoad::Editor) return {{}, std::string(kStationIdFile) + " holds an empty station ID" + how};
  if (outcome == IdLoad::Failed || probe.run.idText.empty()) {
    return {{}, std::string("no station ID: ") + kStationIdFile + " is missing, unreadable or empty" + how};
  }
  return {probe.run.idText, {}};
}

int runUnattended(Station& st, const std::string& id) {
  st.run.idText = id;
  try {
    startUpSequence(st);
    startRunMode(st);
  } catch (const Abandon&) {
    // With no keyboard no hot key is ever pressed: this is a signal asking to stop.
  }
  exitProgram(st);
  return 0;
}

}  // namespace cw
