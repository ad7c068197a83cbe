// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rule an identifying station keeps: licences ask for its ID at least
// every so often. No transmission keeps the ID away longer: the run loop keys
// the ID before a pass that would pass the limit, and a practice line or an
// ID text is cut where the rule leaves it no more room, the ID following.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock/sound_period.h"

namespace cw {

struct Station;
struct Platform;

inline constexpr double kDefaultIdLimitMinutes = 10;

// From the moment one ID's text begins to the next's, no longer than `limit`;
// the first counted from the run mode's start. Measured in schedule time, as
// the time stamps are.
struct IdRule {
  Periods limit = periodsOfSeconds(kDefaultIdLimitMinutes * 60);
  std::string said = "10 minutes";  // the limit as a notice says it
  Periods since = 0;                // the last ID's begin, or the run mode's
};

// The limit, from --id-limit.
void setIdLimit(IdRule& rule, double minutes);

// Schedule time now: the one place the rule reads the flow's clock. Asked
// only once a sound of the activity was handed over: while the program waits
// for input the schedule's moment is not yet set (asking would set it).
Periods stationMoment(Platform& p);

// The run mode's first sound was handed over: the rule counts from it,
// unless an ID came first.
void idRuleStarts(Station& st);
// An ID's text begins now.
void idBegins(Station& st);
// True when the ID must come before the run loop's next pass: that pass (a
// burst, and the QSO's announcement when one is due) would keep it away too long.
bool idDueBeforePass(Station& st, bool qsoDue);
// True when a QSO's announcement (its pauses and header) still leaves the ID its time.
bool announcementFits(Station& st);
// Keys `text` as keyText does, up to the first character that would keep the
// ID away too long: the number of characters keyed.
std::size_t keyTextWithinIdRule(Station& st, std::string_view text, std::int16_t speed);
// What is said of a text cut by the rule: `what` ("1B-3's line", "The ID").
std::string cutByIdRule(const IdRule& rule, const std::string& what, std::size_t keyed, std::size_t of);

}  // namespace cw
