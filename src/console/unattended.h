// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station as an unattended beacon: no terminal, no menu; the start-up
// sequence, then the run mode as menu A starts it, until a signal ends it.
#include <cstdint>
#include <optional>
#include <functional>
#include <string>

#include "platform/files/files.h"
#include "station/station.h"
#include "station/station_facts.h"

namespace cw {

struct BeaconId {
  std::string text;     // the station ID, read as the run mode's loader reads it
  std::string problem;  // "" when there is an ID to key, else one line saying why not
  std::string notice;   // "" or a line to say before the beacon starts (the ID cut at the bound)
};

// A beacon must identify: reads the ID file before anything sounds.
BeaconId readBeaconId(FileStore& files);

// The beacon's own tone and PC Timing, set over the defaults after the start-up.
struct BeaconSettings {
  std::optional<std::int16_t> toneHz;
  std::optional<std::int16_t> pcTiming;
};

// Start-up, then the run mode with `id` already held. Returns the exit status:
// 0 when a signal (the only way out) has stopped it and the outputs are closed.
// `onRunMode`, when given, is called once the start-up is over and the run
// mode begins.
int runUnattended(Station& st, const std::string& id, const BeaconSettings& settings = {},
                  const std::function<void()>& onRunMode = {});

// What a beacon tells its service manager it does: the start-up or the run
// mode, what is on the air and about how many seconds to the next ID (from the
// bursts' pace heard so far), then the machine's part (the sound device, the
// switch or the PTT).
std::string serviceLine(const StationFacts& f);

// Start-up, then the run mode with `id` held, until the station's clock ends
// its time; every output is cut and finished there. True when the whole time
// was rendered, false when a signal stopped it earlier (the outputs are closed
// at that moment).
bool runOffline(Station& st, const std::string& id, const BeaconSettings& settings);

}  // namespace cw
