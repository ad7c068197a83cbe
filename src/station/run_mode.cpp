// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/run_mode.h"

#include <algorithm>
#include <string>

#include "platform/terminal/keys.h"
#include "station/id_rule.h"
#include "station/noise.h"
#include "station/on_air.h"
#include "station/qso.h"
#include "station/station_id.h"

namespace cw {

IdLoad runLoop(Station& st) {
  Platform& p = st.platform;
  StationRunState& run = st.run;
  const StationSettings& set = st.settings;
  std::string lastKey;
  run.burstCount = 0;
  // The rule counts from the first sound of the run mode: before it the
  // schedule stands where the menu left it, and is not to be asked.
  bool ruleCounts = false, idFirst = false;
  for (;;) {
    // What was handed over sounds to its end under the menu.
    if (lastKey.size() == 1 && lastKey[0] == kEscape) return IdLoad::Held;
    // Its cadence, or sooner where the pass would keep it away too long.
    if (run.idCount == set.idInterval || (ruleCounts && idDueBeforePass(st, run.burstCount >= set.qsoThreshold))) {
      if (const IdLoad outcome = sendStationId(st); outcome != IdLoad::Held) return outcome;
      idFirst = !ruleCounts;
    }
    if (run.burstCount >= set.qsoThreshold) startQso(st);
    const std::int16_t hz = drawNoiseFrequency(set, st.randomState);
    // Only the poll after the burst counts: keys the first two read are dropped.
    lastKey = pollKey(p);
    const std::int16_t ticks = drawNoiseDuration(set, st.randomState);
    lastKey = pollKey(p);
    playSound(p, hz, ticks);
    if (!ruleCounts) {
      if (!idFirst) idRuleStarts(st);
      ruleCounts = true;
    }
    lastKey = pollKey(p);
    run.idCount = increment(run.idCount);
    run.burstCount = increment(run.burstCount);
  }
}

Cadence cadenceOf(const StationSettings& s, const StationRunState& r, AirKind onAir) {
  Cadence c;
  if (const QsoGroup* sounding = qsoGroupOf(onAir)) {
    c.burstsToId = s.idInterval;
    c.nextQso = &groupAfter(*sounding);
    c.burstsToQso = s.qsoThreshold;
    return c;
  }
  if (const int toId = s.idInterval - r.idCount; toId >= 0 && onAir != AirKind::Id) c.burstsToId = toId;
  c.nextQso = &nextQsoGroup(r);
  c.burstsToQso = std::max(0, s.qsoThreshold - r.burstCount);
  return c;
}

// The polls of one pass; the last one's key is the one looked at.
constexpr std::size_t kPollsAPass = 3;

WaitingEscape waitingEscape(const std::deque<std::string>& keys) {
  WaitingEscape seen = WaitingEscape::None;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].size() != 1 || keys[i][0] != kEscape) continue;
    if (i % kPollsAPass == kPollsAPass - 1) return WaitingEscape::EndsRunMode;
    seen = WaitingEscape::Dropped;
  }
  return seen;
}

IdLoad runModeAfterLoad(Station& st) {
  OnAir air(st, PttScope::Activity);
  clearScreen(st.platform);
  printText(st.platform, kRunModePrompt, true);
  // Everything printed below the prompt is a transmission.
  TranscriptScope transcript(st);
  SendingScope noise(st, AirKind::Noise);
  return runLoop(st);
}

IdLoad startRunMode(Station& st) {
  if (loadStationId(st) == IdLoad::Editor) return IdLoad::Editor;
  return runModeAfterLoad(st);
}

}  // namespace cw
