// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/id_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "keyer/keyer.h"
#include "platform/sound/tone_queue.h"
#include "station/qso.h"
#include "station/station.h"
#include "station/station_id.h"

namespace cw {

namespace {

// The schedule length of a sound of `ticks` as the generator plays it; 0 for
// one it does not (the keyer leaves out what the generator refuses).
Periods soundPeriods(float ticks) {
  if (!(ticks > 0.0f) || ticks > 65535.0f) return 0;
  return soundLength(ticks);
}

Periods characterPeriods(const Station& st, std::int16_t unit, unsigned char c) {
  Periods total = 0;
  characterSounds(st.settings, unit, c, [&](std::int16_t, float ticks) { total += soundPeriods(ticks); });
  return total;
}

Periods textPeriods(const Station& st, std::string_view text, std::int16_t speed) {
  const std::int16_t unit = keyingUnit(st.settings.pcTiming, speed);
  Periods total = 0;
  for (const char c : text) total += characterPeriods(st, unit, static_cast<unsigned char>(c));
  return total;
}

// How far the sound queued may reach past the schedule's moment: the queue
// rule hands a sound over while the one before it still waits, so two of the
// longest the run mode plays (a pause, a burst, a dash at the slowest speed).
Periods queuedAhead(const Station& st) {
  const StationSettings& s = st.settings;
  float longest = std::max({kIdPauseTicks, kQsoPauseTicks, kQsoTextPauseTicks, float(s.noiseDurMax)});
  for (const std::int16_t speed : {s.speedSlow, s.speedGroupB, s.speedGroupC}) {
    longest = std::max(longest, keyingUnit(s.pcTiming, speed) * 1.5f);
  }
  return 2 * soundPeriods(longest) + 1;
}

// True when `periods` more of keying from now, then the ID's pause, let the
// next ID's text begin within the limit.
bool fits(Station& st, Periods periods) {
  const Periods next = stationMoment(st.platform) + queuedAhead(st) + periods + soundPeriods(kIdPauseTicks);
  return next <= st.idRule.since + st.idRule.limit;
}

}  // namespace

void setIdLimit(IdRule& rule, double minutes) {
  rule.limit = periodsOfSeconds(minutes * 60);
  char text[32];
  std::snprintf(text, sizeof text, "%g minute%s", minutes, minutes == 1 ? "" : "s");
  rule.said = text;
}

Periods stationMoment(Platform& p) { return scheduleMoment(p); }

void idRuleStarts(Station& st) { st.idRule.since = stationMoment(st.platform); }

void idBegins(Station& st) { st.idRule.since = stationMoment(st.platform); }

bool idDueBeforePass(Station& st, bool qsoDue) {
  Periods pass = soundPeriods(st.settings.noiseDurMax);
  if (!qsoDue) return !fits(st, pass);
  const QsoGroup& group = nextQsoGroup(st.run);
  return !fits(st, pass + soundPeriods(kQsoPauseTicks) + textPeriods(st, group.header(), st.settings.speedSlow) +
                       soundPeriods(kQsoTextPauseTicks));
}

bool announcementFits(Station& st) {
  const QsoGroup& group = nextQsoGroup(st.run);
  return fits(st, soundPeriods(kQsoPauseTicks) + textPeriods(st, group.header(), st.settings.speedSlow) +
                      soundPeriods(kQsoTextPauseTicks));
}

std::size_t keyTextWithinIdRule(Station& st, std::string_view text, std::int16_t speed) {
  st.unit = keyingUnit(st.settings.pcTiming, speed);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!fits(st, characterPeriods(st, st.unit, c))) return i;
    keyCharacter(keyer(st), c);
  }
  return text.size();
}

std::string cutByIdRule(const IdRule& rule, const std::string& what, std::size_t keyed, std::size_t of) {
  return what + " cut after " + std::to_string(keyed) + " of " + std::to_string(of) +
         " characters: the ID is due (at most " + rule.said + " from one ID to the next, --id-limit).";
}

}  // namespace cw
