// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ptt_schedule.h"

#include <algorithm>
#include <cmath>

#include "platform/transmitter/transmitter.h"

namespace cw {

namespace {

const char* const kSoundLost = "PTT held off: no sound reaches the transmitter, and no carrier is keyed without it.";
const char* const kHeldUpUnkeyed = "PTT unkeyed by its port: the station was held up, and no carrier is left without sound.";
// A line keyed with sound unkeys itself this long past its tail, unless told again.
constexpr auto kKeyedMargin = std::chrono::seconds(2);

Periods cycleOf(const PttTimes& t) { return t.limit + t.rest; }

std::string secondsText(Periods p) { return std::to_string(std::lround(double(p) * kPeriodSeconds)); }

const KeyedSpan* spanAt(const PttSpans& s, Periods t) {
  for (const auto& sp : s.spans) {
    if (sp.from <= t && t < sp.to) return &sp;
  }
  return nullptr;
}

// The next moment after t at which the PTT asked for changes.
Periods nextKeyedEdge(const PttSpans& s, Periods t) {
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

}  // namespace

// --- the spans ----------------------------------------------------------------

Periods nextLimitMuteEdge(const PttSpans& s, Periods t) {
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

Periods inhibitMuteEnd(const PttSpans& s) {
  return s.releasedAt == kNever ? kNever : s.releasedAt + s.times.lead;
}

Periods nextInhibitEdge(const PttSpans& s, Periods t) {
  if (t < s.inhibitFrom) return s.inhibitFrom;
  const Periods end = inhibitMuteEnd(s);
  return t < end ? end : kNever;
}

bool keyedAt(const PttSpans& s, Periods t) {
  const KeyedSpan* sp = spanAt(s, t);
  if (!sp) return false;
  return s.times.limit == 0 || (t - sp->from) % cycleOf(s.times) < s.times.limit;
}

bool limitMutedAt(const PttSpans& s, Periods t) {
  if (s.times.limit == 0) return false;
  const KeyedSpan* sp = spanAt(s, t);
  if (!sp) return false;
  const Periods d = t - sp->from;
  const Periods r = d % cycleOf(s.times);
  return r >= s.times.limit || (d >= cycleOf(s.times) && r < s.times.lead);
}

bool inhibitedAt(const PttSpans& s, Periods t) { return t >= s.inhibitFrom && t < s.releasedAt; }

bool inhibitMutedAt(const PttSpans& s, Periods t) { return t >= s.inhibitFrom && t < inhibitMuteEnd(s); }

// --- the PTT --------------------------------------------------------------------

void PttSchedule::attach(PttLine& line, const PttTimes& times, Periods retry, Periods answerWithin) {
  line_ = &line;
  s_.times = times;
  retry_ = retry;
  answerWithin_ = answerWithin;
}

// The line as it now stands, for the time keyed.
void PttSchedule::lineIs(bool on, Periods t) {
  if (on && !lineOn_) keyedSince_ = t;
  if (!on && lineOn_ && t > keyedSince_) keyedTotal_ += t - keyedSince_;
  lineOn_ = on;
}

Periods PttSchedule::retryPeriod() const { return std::max<Periods>(retry_, 1); }
Periods PttSchedule::answerBound() const { return std::max<Periods>(answerWithin_ > 0 ? answerWithin_ : retry_, 1); }

void PttSchedule::portFailed(const std::string& problem, Periods t) {
  if (!failed_) {
    ++failures_;
    postNotice(notices_, "PTT failed (" + problem + "): the station goes on unkeyed and tries again every " +
                             secondsText(retry_) + " s.");
  }
  failed_ = true;
  lineIs(false, t);
  retryAt_ = t + retryPeriod();
}

// Takes what the port answered since the flow last looked; a request the port
// keeps too long counts as a failure (said once, as any), its answer, when it
// comes, as any other.
void PttSchedule::takeAnswer(Periods t) {
  const PttAnswer a = line_->answer();
  busy_ = a.answered != a.asked;
  if (a.unkeyedByItself != unkeyedByItself_) {
    unkeyedByItself_ = a.unkeyedByItself;
    postNotice(notices_, kHeldUpUnkeyed);
    lineIs(false, t);
    askedOn_ = false;  // keyed again when asked for, with the flow back
  }
  if (a.answered != answered_) {
    answered_ = a.answered;
    if (busy_) askedAt_ = t;  // the port took up the next request as it answered this one
    if (a.problem.empty()) {
      if (failed_) postNotice(notices_, "PTT port answers again: keying goes on.");
      failed_ = false;
      lineIs(a.on, t);
      checkAt_ = t + retryPeriod();
    } else {
      portFailed(a.problem, t);
    }
  }
  if (busy_ && !failed_ && t >= askedAt_ + answerBound()) {
    portFailed("no answer in " + secondsText(answerBound()) + " s", t);
  }
}

void PttSchedule::askFor(bool on, Periods t) {
  if (!busy_) askedAt_ = t;
  line_->ask(on);
  askedOn_ = on;
  busy_ = true;
  takeAnswer(t);  // a port that answers at once has answered by now
}

Periods PttSchedule::begin(Periods start) {
  if (!line_) return 0;
  if (depth_++ > 0) return 0;
  if (!s_.spans.empty() && s_.spans.back().to >= start) {
    s_.spans.back().to = kNever;  // still keyed from the last time: no new lead
    return 0;
  }
  s_.spans.push_back({start, kNever});
  return std::min<Periods>(s_.times.lead, 65535);
}

void PttSchedule::end(Periods heardEnd) noexcept {
  if (!line_ || depth_ == 0) return;
  if (--depth_ > 0) return;
  if (!s_.spans.empty() && s_.spans.back().to == kNever) {
    KeyedSpan& sp = s_.spans.back();
    sp.to = std::max(sp.from + s_.times.lead, heardEnd) + s_.times.tail;
  }
}

void PttSchedule::drop(Periods heard) noexcept {
  if (!line_) return;
  depth_ = 0;
  s_.spans.clear();
  leadEnd_ = 0;
  if (!askedOn_ && !lineOn_ && !failed_) return;
  try {
    if (!busy_) askedAt_ = heard;
    line_->ask(false);
    askedOn_ = false;
    busy_ = true;
    // A port that answered at once is unkeyed, and no more is said as the program ends.
    const PttAnswer a = line_->answer();
    if (a.answered == a.asked && a.problem.empty()) {
      answered_ = a.answered;
      busy_ = false;
      lineIs(false, heard);
      failed_ = false;
    }
  } catch (...) {
  }
}

void PttSchedule::cut(Periods heardEnd) noexcept {
  // A stretch that ended as a hot key unwound it counted on sound now cut.
  if (!s_.spans.empty() && s_.spans.back().to != kNever) {
    KeyedSpan& sp = s_.spans.back();
    sp.to = std::min(sp.to, std::max(sp.from + s_.times.lead, heardEnd) + s_.times.tail);
  }
}

void PttSchedule::service(Periods t, bool sound, std::chrono::steady_clock::time_point now) {
  if (!line_) return;
  takeAnswer(t);
  const bool asked = keyedAt(s_, t) && !inhibitedAt(s_, t);
  if (asked && !sound && !soundLostSaid_) postNotice(notices_, kSoundLost);
  if (asked && !sound) soundLostSaid_ = true;
  if (sound) soundLostSaid_ = false;
  if (!asked && s_.times.limit > 0 && !inhibitedAt(s_, t)) {
    if (const KeyedSpan* sp = spanAt(s_, t)) {
      const Periods d = t - sp->from;
      const Periods restStart = sp->from + d - d % cycleOf(s_.times) + s_.times.limit;
      if (restStart != restSaid_) {
        restSaid_ = restStart;
        postNotice(notices_, "Transmit limit: PTT off after " + secondsText(s_.times.limit) +
                                 " s keyed, the sound muted; keyed again in " + secondsText(s_.times.rest) + " s.");
      }
    }
  }
  while (!s_.spans.empty() && s_.spans.front().to <= t) s_.spans.pop_front();
  const bool want = asked && sound;
  if (failed_) {
    if (t < retryAt_) return;
    retryAt_ = t + retryPeriod();
    // A port still at this very request is not asked it again.
    if (!(busy_ && want == askedOn_)) askFor(want, t);
    return;
  }
  if (want != askedOn_) {
    askFor(want, t);
  } else if (want && !busy_ && t >= checkAt_) {
    // Keyed, the line is set again now and then: a port that went away while
    // nothing changed is found, said, and tried again.
    askFor(want, t);
  }
  if (want) {
    const auto tail = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(s_.times.tail) * kPeriodSeconds));
    line_->keyedNoLaterThan(now + tail + kKeyedMargin);
  }
}

Periods PttSchedule::nextMoment(Periods t) const {
  if (!line_) return kNever;
  Periods next = nextKeyedEdge(s_, t);
  if (t < s_.releasedAt && s_.releasedAt != kNever) next = std::min(next, s_.releasedAt);
  if (failed_) next = std::min(next, std::max(retryAt_, t + 1));
  else if (busy_) next = std::min(next, std::max(askedAt_ + answerBound(), t + 1));
  else if (askedOn_) next = std::min(next, std::max(checkAt_, t + 1));
  return next;
}

bool PttSchedule::inhibit(Periods at) {
  if (inhibited_) return false;
  inhibited_ = true;
  s_.inhibitFrom = at;
  s_.releasedAt = kNever;
  if (line_ && (askedOn_ || lineOn_ || failed_)) askFor(false, at);
  return true;
}

bool PttSchedule::release(Periods next) {
  if (!inhibited_) return false;
  inhibited_ = false;
  // Everything handed over so far was muted: what comes next is heard.
  s_.releasedAt = std::max(next, s_.inhibitFrom);
  return true;
}

PttState PttSchedule::state() const {
  if (!line_) return PttState::NoLine;
  if (inhibited_) return PttState::Inhibited;
  if (failed_) return PttState::Failed;
  return lineOn_ ? PttState::Keyed : PttState::Off;
}

Periods PttSchedule::keyedPeriods(Periods t) const {
  return keyedTotal_ + (lineOn_ && t > keyedSince_ ? t - keyedSince_ : 0);
}

bool PttSchedule::mutedAt(Periods t) const {
  return (line_ && limitMutedAt(s_, t)) || inhibitMutedAt(s_, t);
}

Periods PttSchedule::nextMuteChange(Periods t) const {
  return std::min(line_ ? nextLimitMuteEdge(s_, t) : kNever, nextInhibitEdge(s_, t));
}

bool PttSchedule::mutesWithin(Periods from, Periods to) const {
  return (line_ && s_.times.limit > 0) || (to > s_.inhibitFrom && from < inhibitMuteEnd(s_));
}

}  // namespace cw
