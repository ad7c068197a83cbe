// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keying.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "platform/transmitter/transmitter.h"

namespace cw {

namespace {

const char* const kSoundLost = "PTT held off: no sound reaches the transmitter, and no carrier is keyed without it.";

Periods cycleOf(const KeyingTimes& t) { return t.limit + t.rest; }

std::string secondsText(Periods p) { return std::to_string(std::lround(double(p) * kPeriodSeconds)); }

const KeyedSpan* spanAt(const PttState& s, Periods t) {
  for (const auto& sp : s.spans) {
    if (sp.from <= t && t < sp.to) return &sp;
  }
  return nullptr;
}

// The next moment after t at which the keying asked for changes.
Periods nextKeyedEdge(const PttState& s, Periods t) {
  Periods next = kNever;
  for (const auto& sp : s.spans) {
    Periods edge = kNever;
    if (t < sp.from) {
      edge = sp.from;
    } else if (t < sp.to) {
      edge = sp.to;
      if (s.times.limit > 0) {
        const Periods r = (t - sp.from) % cycleOf(s.times);
        edge = std::min(edge, r < s.times.limit ? t - r + s.times.limit : t - r + cycleOf(s.times));
      }
    }
    next = std::min(next, edge);
  }
  return next;
}

// The line as it now stands, for the time keyed.
void lineIs(PttState& k, bool on, Periods t) {
  if (on && !k.lineOn) k.keyedSince = t;
  if (!on && k.lineOn && t > k.keyedSince) k.keyedTotal += t - k.keyedSince;
  k.lineOn = on;
}

Periods retryPeriod(const PttState& k) { return std::max<Periods>(k.retry, 1); }
Periods answerBound(const PttState& k) { return std::max<Periods>(k.answerWithin > 0 ? k.answerWithin : k.retry, 1); }

void portFailed(Platform& p, const std::string& problem, Periods t) {
  PttState& k = p.sound.ptt;
  if (!k.failed) {
    ++k.failures;
    postNotice(p.ports.notices, "PTT failed (" + problem + "): the station goes on unkeyed and tries again every " +
                              secondsText(k.retry) + " s.");
  }
  k.failed = true;
  lineIs(k, false, t);
  k.retryAt = t + retryPeriod(k);
}

// Takes what the port answered since the flow last looked; a request the port
// keeps too long counts as a failure (said once, as any), its answer, when it
// comes, as any other.
void takeAnswer(Platform& p, Periods t) {
  PttState& k = p.sound.ptt;
  const PttAnswer a = k.transmitter->answer();
  k.busy = a.answered != a.asked;
  if (a.answered != k.answered) {
    k.answered = a.answered;
    if (k.busy) k.askedAt = t;  // the port took up the next request as it answered this one
    if (a.problem.empty()) {
      if (k.failed) postNotice(p.ports.notices, "PTT port answers again: keying goes on.");
      k.failed = false;
      lineIs(k, a.on, t);
      k.checkAt = t + retryPeriod(k);
    } else {
      portFailed(p, a.problem, t);
    }
  }
  if (k.busy && !k.failed && t >= k.askedAt + answerBound(k)) {
    portFailed(p, "no answer in " + secondsText(answerBound(k)) + " s", t);
  }
}

void askFor(Platform& p, bool on, Periods t) {
  PttState& k = p.sound.ptt;
  if (!k.busy) k.askedAt = t;
  k.transmitter->ask(on);
  k.askedOn = on;
  k.busy = true;
  takeAnswer(p, t);  // a port that answers at once has answered by now
}

}  // namespace

// The next moment after t at which muting may change.
Periods nextMuteEdge(const PttState& s, Periods t) {
  if (s.times.limit == 0) return kNever;
  const Periods cycle = cycleOf(s.times);
  Periods next = kNever;
  for (const auto& sp : s.spans) {
    if (t >= sp.to) continue;
    const Periods d = t >= sp.from ? t - sp.from : 0;
    const Periods base = sp.from + d / cycle * cycle;
    const Periods r = d % cycle;
    Periods edge;
    if (d >= cycle && r < s.times.lead) edge = base + s.times.lead;
    else if (r < s.times.limit) edge = base + s.times.limit;
    else edge = base + cycle + s.times.lead;
    next = std::min({next, edge, sp.to});
  }
  return next;
}

// Where the switch's muting ends: a lead after the release.
Periods inhibitMuteEnd(const PttState& s) {
  return s.releasedAt == kNever ? kNever : s.releasedAt + s.times.lead;
}

// The next moment after t at which the switch's muting changes.
Periods nextInhibitEdge(const PttState& s, Periods t) {
  if (t < s.inhibitFrom) return s.inhibitFrom;
  const Periods end = inhibitMuteEnd(s);
  return t < end ? end : kNever;
}

bool keyedAt(const PttState& s, Periods t) {
  const KeyedSpan* sp = spanAt(s, t);
  if (!sp) return false;
  return s.times.limit == 0 || (t - sp->from) % cycleOf(s.times) < s.times.limit;
}

bool mutedAt(const PttState& s, Periods t) {
  if (s.times.limit == 0) return false;
  const KeyedSpan* sp = spanAt(s, t);
  if (!sp) return false;
  const Periods d = t - sp->from;
  const Periods r = d % cycleOf(s.times);
  return r >= s.times.limit || (d >= cycleOf(s.times) && r < s.times.lead);
}

bool inhibitedAt(const PttState& s, Periods t) { return t >= s.inhibitFrom && t < s.releasedAt; }

bool inhibitMutedAt(const PttState& s, Periods t) { return t >= s.inhibitFrom && t < inhibitMuteEnd(s); }

void beginKeying(Platform& p) {
  PttState& k = p.sound.ptt;
  if (!k.transmitter) return;
  if (k.depth++ > 0) return;
  const Periods now = scheduleMoment(p);
  const Periods start = std::max(p.sound.tone.end, now);
  if (!k.spans.empty() && k.spans.back().to >= start) {
    k.spans.back().to = kNever;  // still keyed from the last time: no new lead
    return;
  }
  k.spans.push_back({start, kNever});
  if (k.times.lead == 0) return;
  const auto length = static_cast<std::uint32_t>(std::min<Periods>(k.times.lead, 65535));
  const ScheduledSound lead = enqueue(p.sound.tone, now, length, silenceHz);
  k.leadEnd = lead.start + lead.length;
  p.sound.muting.play(lead);
}

void endKeying(Platform& p) noexcept {
  PttState& k = p.sound.ptt;
  if (!k.transmitter || k.depth == 0) return;
  if (--k.depth > 0) return;
  if (!k.spans.empty() && k.spans.back().to == kNever) {
    KeyedSpan& sp = k.spans.back();
    sp.to = std::max(sp.from + k.times.lead, p.sound.muting.heardEnd()) + k.times.tail;
  }
}

void dropKeying(Platform& p) noexcept {
  PttState& k = p.sound.ptt;
  if (!k.transmitter) return;
  k.depth = 0;
  k.spans.clear();
  k.leadEnd = 0;
  if (!k.askedOn && !k.lineOn && !k.failed) return;
  try {
    if (!k.busy) k.askedAt = p.ports.clock.playedOut();
    k.transmitter->ask(false);
    k.askedOn = false;
    k.busy = true;
    // A port that answered at once is unkeyed, and no more is said as the program ends.
    const PttAnswer a = k.transmitter->answer();
    if (a.answered == a.asked && a.problem.empty()) {
      k.answered = a.answered;
      k.busy = false;
      lineIs(k, false, p.ports.clock.playedOut());
      k.failed = false;
    }
  } catch (...) {
  }
}

void keyingCut(Platform& p) noexcept {
  PttState& k = p.sound.ptt;
  // Keying that ended as a hot key unwound it counted on sound now cut.
  if (!k.spans.empty() && k.spans.back().to != kNever) {
    KeyedSpan& sp = k.spans.back();
    sp.to = std::min(sp.to, std::max(sp.from + k.times.lead, p.sound.muting.heardEnd()) + k.times.tail);
  }
}

void serviceKeying(Platform& p) {
  PttState& k = p.sound.ptt;
  if (!k.transmitter) return;
  const Periods t = p.ports.clock.playedOut();
  takeAnswer(p, t);
  const bool asked = keyedAt(k, t) && !inhibitedAt(k, t);
  const bool sound = !k.soundAvailable || k.soundAvailable();
  if (asked && !sound && !k.soundLostSaid) postNotice(p.ports.notices, kSoundLost);
  if (asked && !sound) k.soundLostSaid = true;
  if (sound) k.soundLostSaid = false;
  if (!asked && k.times.limit > 0 && !inhibitedAt(k, t)) {
    if (const KeyedSpan* sp = spanAt(k, t)) {
      const Periods d = t - sp->from;
      const Periods restStart = sp->from + d - d % cycleOf(k.times) + k.times.limit;
      if (restStart != k.restSaid) {
        k.restSaid = restStart;
        postNotice(p.ports.notices, "Transmit limit: PTT off after " + secondsText(k.times.limit) +
                                  " s keyed, the sound muted; keyed again in " + secondsText(k.times.rest) + " s.");
      }
    }
  }
  while (!k.spans.empty() && k.spans.front().to <= t) k.spans.pop_front();
  const bool want = asked && sound;
  if (k.failed) {
    if (t < k.retryAt) return;
    k.retryAt = t + retryPeriod(k);
    // A port still at this very request is not asked it again.
    if (!(k.busy && want == k.askedOn)) askFor(p, want, t);
    return;
  }
  if (want != k.askedOn) {
    askFor(p, want, t);
  } else if (want && !k.busy && t >= k.checkAt) {
    // Keyed, the line is set again now and then: a port that went away while
    // nothing changed is found, said, and tried again.
    askFor(p, want, t);
  }
}

Periods nextKeyingMoment(Platform& p) {
  const PttState& k = p.sound.ptt;
  if (!k.transmitter) return kNever;
  const Periods t = p.ports.clock.playedOut();
  Periods next = nextKeyedEdge(k, t);
  if (t < k.releasedAt && k.releasedAt != kNever) next = std::min(next, k.releasedAt);
  if (k.failed) next = std::min(next, std::max(k.retryAt, t + 1));
  else if (k.busy) next = std::min(next, std::max(k.askedAt + answerBound(k), t + 1));
  else if (k.askedOn) next = std::min(next, std::max(k.checkAt, t + 1));
  return next;
}

void inhibitTransmitter(Platform& p) {
  PttState& k = p.sound.ptt;
  if (k.inhibited) return;
  k.inhibited = true;
  // What is heard now: every output lets go of what it holds past it, as the
  // program's end does, while the tone queue keeps the schedule as it was.
  const Periods at = cutMoment(p);
  k.inhibitFrom = at;
  k.releasedAt = kNever;
  p.sound.muting.cut(at);
  if (k.transmitter && (k.askedOn || k.lineOn || k.failed)) askFor(p, false, at);
}

void releaseTransmitter(Platform& p) {
  PttState& k = p.sound.ptt;
  if (!k.inhibited) return;
  k.inhibited = false;
  // Everything handed over so far was muted: what comes next is heard.
  k.releasedAt = std::max({p.sound.schedule.now, p.sound.tone.end, k.inhibitFrom});
}

Periods keyedPeriods(Platform& p) {
  const PttState& k = p.sound.ptt;
  const Periods t = p.ports.clock.playedOut();
  return k.keyedTotal + (k.lineOn && t > k.keyedSince ? t - k.keyedSince : 0);
}

}  // namespace cw
