// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cw {

namespace {

// A hold-up longer than this (a machine suspended) is not made up for.
const Periods kLongestHoldUp = periodsOfSeconds(60);

// Hold-ups closer together than this are said once: a machine too busy for
// the station is said once, not at every burst.
const Periods kHoldUpsApart = periodsOfSeconds(60);

// A sound handed over less than this late is no hold-up to speak of: the
// device's word of where it stands moves by a few periods as it answers, and
// so does real time taken from it.
const Periods kLeastHoldUpSaid = periodsOfSeconds(0.02);

// A hold-up's length as the notice says it.
std::string holdUpSeconds(Periods late) {
  const double s = double(late) * kPeriodSeconds;
  if (s >= 1) return std::to_string(std::llround(s));
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", s);
  return text;
}

}  // namespace

Periods SoundPath::moment() {
  if (idle_) {
    const Periods real = clock_.now();
    if (tone_.end <= real) now_ = std::max(now_, real + clock_.writeAhead().margin);
  }
  return now_;
}

Periods SoundPath::momentAfterHoldUp(Periods moment, Periods real) {
  const Periods start = std::max(tone_.end, moment);
  if (start >= real) return moment;
  const Periods late = real - start;
  if (late < kLeastHoldUpSaid) return moment;
  const bool say = !heldUpSaid_ || real > heldUpAt_ + kHoldUpsApart;
  heldUpSaid_ = true;
  heldUpAt_ = real;
  const std::string seconds = holdUpSeconds(late);
  if (late > kLongestHoldUp) {
    postNotice(notices_, "The station was held up " + seconds + " s: its schedule goes on from now.");
    return queueMoment(tone_, real + clock_.writeAhead().margin);
  }
  if (say) postNotice(notices_, "The station was held up " + seconds + " s: the sound had a gap, the schedule keeps its times.");
  return moment;
}

void SoundPath::moveTo(Periods at) { now_ = std::max(now_, at); }

void SoundPath::queue(std::uint32_t length, std::int16_t hz) {
  const ScheduledSound s = enqueue(tone_, now_, length, hz);
  muting_.play(s);
  silenced_ = false;
  idle_ = false;
}

ScheduledSound SoundPath::queueLead(Periods at, std::uint32_t length) {
  const ScheduledSound lead = enqueue(tone_, at, length, silenceHz);
  muting_.play(lead);
  return lead;
}

// Every output and the PTT stop at `at`; the queue with them.
void SoundPath::cutAll(Periods at) {
  stopAll(tone_, at);
  muting_.cut(at);
  ptt_.cut(muting_.heardEnd());
}

void SoundPath::stop() {
  // A lead just queued is not cut: the first sound after it keeps its lead.
  cutAll(std::max(now_, ptt_.leadEnd()));
}

void SoundPath::silenceNow() {
  if (silenced_) return;
  // What is heard now: the device lets go of what it holds past it (a stream
  // that ends drains nothing), and the recording ends there as well.
  cutAll(clock_.playedOut());
  silenced_ = true;
}

double SoundPath::secondsAhead() {
  const Periods heard = clock_.playedOut();
  return now_ > heard ? double(now_ - heard) * kPeriodSeconds : 0.0;
}

void SoundPath::settle() { muting_.settle(std::min(clock_.playedOut(), now_)); }

}  // namespace cw
