// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole station as its operations see it: the machine, the two records and
// the little state that single operations keep between calls.
#include <cstdint>
#include <string_view>

#include "keyer/keyer.h"
#include "keyer/station_settings.h"
#include "platform/platform.h"
#include "station/id_rule.h"
#include "station/random.h"
#include "station/records.h"

namespace cw {

// What keys the transmitter: each whole activity, band noise included, or only
// the IDs and QSOs (and the speed test's text).
enum class PttScope { Activity, Transmissions };

struct Station {
  // What the platform prints and the notices it shows reach the station's
  // records while the station lives.
  explicit Station(Platform& p);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  Platform& platform;
  StationRecords records;
  StationSettings settings;
  StationRunState run;
  std::int16_t unit = 0;                         // keying unit in ticks, set by keyText
  std::uint32_t randomState = kRandomLoadState;  // 24-bit state of the random generator
  PttScope pttScope = PttScope::Activity;  // with a transmitter to key
  IdRule idRule;                           // the longest from one ID to the next
};

inline Keyer keyer(Station& st) { return {st.platform, st.settings, st.unit}; }
inline void keyText(Station& st, std::string_view text, std::int16_t speed) { keyText(keyer(st), text, speed); }

}  // namespace cw
