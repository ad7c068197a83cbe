// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/facts_keeper.h"

#include <algorithm>
#include <chrono>

#include "station/station_id.h"

namespace cw {

namespace {

// The page's lists: the last transmissions, the last notices.
constexpr std::size_t kRecordsKept = 20;
// Changes not yet heard are kept to this many; past it the oldest is taken at
// once (a schedule far ahead of its output is a stalled device).
constexpr std::size_t kChangesKept = 4096;
// How long a look at the ID file holds.
const Periods kIdLookEvery = periodsOfSeconds(5);
// The bursts' pace is known once this much band noise was heard.
const Periods kLeastNoiseForPace = periodsOfSeconds(1);

void keep(std::deque<HeardRecord>& list, const HeardRecord& r) {
  list.push_back(r);
  if (list.size() > kRecordsKept) list.pop_front();
}

}  // namespace

double unixSecondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

FactsKeeper::FactsKeeper(Station& st, std::function<double()> unixNow) : st_(st), unixNow_(std::move(unixNow)) {}

void FactsKeeper::push(Change c) {
  if (!later_.empty()) {
    Change& back = later_.back();
    if (c.at < back.at) c.at = back.at;  // the output's word moves by a period or two
    if (c.at == back.at && std::holds_alternative<Sent>(c.what) && std::holds_alternative<Sent>(back.what)) {
      back.what = c.what;
      return;
    }
  }
  later_.push_back(std::move(c));
  if (later_.size() > kChangesKept) {
    take(later_.front(), later_.front().at);
    later_.pop_front();
  }
}

void FactsKeeper::record(const LogRecord& r, std::time_t at) {
  Platform& p = st_.platform;
  // Stamped as its screen line is: heardIn from the output's position now.
  push({p.ports.clock.playedOut() + periodsOfSeconds(r.heardIn), HeardRecord{at, r}});
}

void FactsKeeper::take(const Change& c, Periods heard) {
  if (const Sent* s = std::get_if<Sent>(&c.what)) {
    if (heard_.kind == AirKind::Noise && c.at > heardAt_) noiseHeard_ += c.at - heardAt_;
    if (s->burstCount == static_cast<std::int16_t>(heard_.burstCount + 1)) ++burstsHeard_;
    // An ID just heard leaves its count at the interval until the next burst.
    if (heard_.kind == AirKind::Id && s->kind != AirKind::Id) idSentAtCount_ = true;
    if (s->idCount != heard_.idCount) idSentAtCount_ = false;
    if (s->kind != heard_.kind || !started_) {
      facts_.onAir = s->kind;
      facts_.onAirSince = unixNow_() - double(heard > c.at ? heard - c.at : 0) * kPeriodSeconds;
    }
    heard_ = *s;
    heardAt_ = c.at;
    started_ = true;
    return;
  }
  const HeardRecord& r = std::get<HeardRecord>(c.what);
  if (const auto kind = transmissionNamed(r.record.kind)) {
    const auto k = static_cast<std::size_t>(*kind);
    ++facts_.sent[k];
    facts_.lastSentAt[k] = r.at;
    keep(facts_.transmissions, r);
  } else if (r.record.kind == kNoticeKind) {
    keep(facts_.notices, r);
  }
  if (onHeard) onHeard(r);
}

bool FactsKeeper::hasId() {
  if (!st_.run.idText.empty()) return true;
  // The run mode's loader has looked already.
  if (st_.records.transcribing) return false;
  const Periods now = st_.platform.ports.clock.now();
  if (!idKnown_ || now >= idAt_ + kIdLookEvery) {
    std::string text;
    idUsable_ = readStationIdFile(st_.platform.ports.files, text) == IdLoad::Held;
    idKnown_ = true;
    idAt_ = now;
  }
  return idUsable_;
}

void FactsKeeper::gather(const Outside& o) {
  Platform& p = st_.platform;
  const Periods heard = p.ports.clock.playedOut();
  const Sent now{st_.records.sending, st_.records.transcribing, st_.run.idCount, st_.run.burstCount, st_.run.qsoToggle};
  if (!(now == last_) || !stamped_) {
    push({heard + periodsOfSeconds(secondsAhead(p)), now});
    last_ = now;
    stamped_ = true;
  }
  while (!later_.empty() && later_.front().at <= heard) {
    const Change c = std::move(later_.front());
    later_.pop_front();
    take(c, heard);
  }

  StationFacts& f = facts_;
  f.runMode = heard_.runMode;
  if (f.runMode) {
    StationRunState r;
    r.idCount = heard_.idCount;
    r.burstCount = heard_.burstCount;
    r.qsoToggle = heard_.qsoToggle;
    f.cadence = cadenceOf(st_.settings, r, heard_.kind);
    if (idSentAtCount_) f.cadence.burstsToId.reset();
  } else {
    f.cadence = {};
  }
  // The pace of the noise heard so far, past a transmission too.
  f.secondsToId.reset();
  if (f.runMode && f.cadence.burstsToId && noiseHeard_ >= kLeastNoiseForPace && burstsHeard_ > 0) {
    const double perSecond = double(burstsHeard_) / (double(noiseHeard_) * kPeriodSeconds);
    f.secondsToId = *f.cadence.burstsToId / perSecond;
  }
  f.escape = st_.records.transmitting ? waitingEscape(p.keys.keyStream) : WaitingEscape::None;
  f.hasId = !lookAtIdFile || hasId();
  f.toneHz = st_.settings.toneHz;
  f.pcTiming = st_.settings.pcTiming;

  const double unix = unixNow_();
  const bool firstLook = !looked_;
  looked_ = true;
  if (!o.machine.soundUp && (soundWas_ || firstLook)) f.silentSince = unix;
  if (soundWas_ && !o.machine.soundUp) ++f.soundLosses;
  soundWas_ = o.machine.soundUp;
  const bool failed = o.machine.ptt == PttFact::Failed || o.machine.ptt == PttFact::NoPort;
  const bool wasFailed = f.machine.ptt == PttFact::Failed || f.machine.ptt == PttFact::NoPort;
  if (failed && (!wasFailed || firstLook)) f.pttFailedSince = unix;
  f.machine = o.machine;
  f.inhibitedBy = o.inhibitedBy;
  f.logFailed = o.logFailed;
}

void FactsKeeper::stop(const std::string& why) {
  const Periods heard = st_.platform.ports.clock.playedOut();
  while (!later_.empty()) {
    const Change c = std::move(later_.front());
    later_.pop_front();
    take(c, std::max(heard, c.at));
  }
  facts_.stopped = why;
}

}  // namespace cw
