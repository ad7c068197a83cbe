#include "station/run_mode.h"

#include <string>

#include "console/activities.h"
#include "platform/keys.h"
#include "station/noise.h"
#include "station/qso.h"
#include "station/station_id.h"

namespace cw {

void runLoop(Station& st) {
  Platform& io = st.io;
  StationRunState& run = st.run;
  const StationSettings& set = st.settings;
  std::string lastKey;
  run.burstCount = 0;
  for (;;) {
    if (lastKey.size() == 1 && lastKey[0] == kEscape) return;
    if (run.idCount == set.idInterval && !sendStationId(st)) return;
    if (run.burstCount >= set.qsoThreshold) startQso(st);
    const std::int16_t hz = drawNoiseFrequency(set, st.randomState);
    // Only the poll after the burst counts: keys the first two read are dropped.
    lastKey = pollKey(io);
    const std::int16_t ticks = drawNoiseDuration(set, st.randomState);
    lastKey = pollKey(io);
    playSound(io, hz, ticks);
    lastKey = pollKey(io);
    run.idCount = increment(run.idCount);
    run.burstCount = increment(run.burstCount);
  }
}

void runModeAfterLoad(Station& st) {
  clearScreen(st.io);
  printText(st.io, kRunModePrompt, true);
  // Everything printed below the prompt is a transmission.
  TranscriptScope transcript(st.io);
  runLoop(st);
}

void startRunMode(Station& st) {
  if (loadStationIdOrHandOver(st)) runModeAfterLoad(st);
}

}  // namespace cw
