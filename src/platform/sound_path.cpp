// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cw {

Periods cutMoment(Platform& p) { return p.ports.clock.playedOut(); }

bool ending(Platform& p) {
  return p.ports.terminal.quitSignal() != 0 ||
         std::find(p.input.hot.pending.begin(), p.input.hot.pending.end(), HotKey::F10) != p.input.hot.pending.end();
}

// Every output and the keying stop at `at`; the queue with them.
static void cutAll(Platform& p, Periods at) {
  stopAll(p.sound.tone, at);
  p.sound.muting.cut(at);
  keyingCut(p);
}

void stopSound(Platform& p) {
  // A keying lead just queued is not cut: the first sound after it keeps its lead.
  cutAll(p, std::max(p.sound.schedule.now, p.sound.ptt.leadEnd));
}

void silenceNow(Platform& p) {
  if (p.sound.silenced) return;
  // What is heard now: the device lets go of what it holds past it (a stream
  // that ends drains nothing), and the recording ends there as well.
  cutAll(p, cutMoment(p));
  p.sound.silenced = true;
}

double secondsAhead(Platform& p) {
  const Periods heard = p.ports.clock.playedOut();
  return p.sound.schedule.now > heard ? double(p.sound.schedule.now - heard) * kPeriodSeconds : 0.0;
}

// Final before every wait: no cut will come before the schedule's moment, nor
// before what is heard.
void settleOutputs(Platform& p) {
  const Periods at = std::min(cutMoment(p), p.sound.schedule.now);
  p.sound.muting.settle(at);
}

// The next heard moment at which the program has something to do: the
// keying, or a screen to show. kNever for none.
Periods nextHeardMoment(Platform& p) {
  Periods next = nextKeyingMoment(p);
  if (!p.display.later.empty()) next = std::min(next, p.display.later.front().at);
  return next;
}

// Sleeps until the clock reaches `moment` or, when that comes first, until the
// output reaches the next heard moment.
static void waitForMoment(Platform& p, Periods now, Periods moment) {
  const Periods heardMoment = nextHeardMoment(p);
  if (heardMoment != kNever) {
    const Periods heard = p.ports.clock.playedOut();
    if (heardMoment <= heard || heardMoment - heard < moment - now) {
      p.ports.clock.waitUntilPlayed(heardMoment);
      p.ports.terminal.woke();
      return;
    }
  }
  p.ports.clock.waitUntil(moment);
  p.ports.terminal.woke();
}

Periods scheduleMoment(Platform& p) {
  if (p.sound.schedule.idle) {
    const Periods real = p.ports.clock.now();
    if (p.sound.tone.end <= real) p.sound.schedule.now = std::max(p.sound.schedule.now, real + p.ports.clock.writeAhead().margin);
  }
  return p.sound.schedule.now;
}

// A hold-up longer than this (a machine suspended) is not made up for.
static const Periods kLongestHoldUp = periodsOfSeconds(60);

// Hold-ups closer together than this are said once: a machine too busy for
// the station is said once, not at every burst.
static const Periods kHoldUpsApart = periodsOfSeconds(60);

// A sound handed over less than this late is no hold-up to speak of: the
// device's word of where it stands moves by a few periods as it answers, and
// so does real time taken from it.
static const Periods kLeastHoldUpSaid = periodsOfSeconds(0.02);

// A hold-up's length as the notice says it.
static std::string holdUpSeconds(Periods late) {
  const double s = double(late) * kPeriodSeconds;
  if (s >= 1) return std::to_string(std::llround(s));
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", s);
  return text;
}

// The moment a sound the queue rule hands over at `moment` takes, now that real
// time stands at `real`. In time, its own. After a hold-up while sound was
// scheduled (the process stopped, a machine too busy) the schedule makes up
// for it: the sounds keep their times, those already past are not heard, and
// it is said. One longer than that starts the schedule anew from now.
static Periods heldUp(Platform& p, Periods moment, Periods real, const WriteAhead& ahead) {
  ScheduleState& s = p.sound.schedule;
  const Periods start = std::max(p.sound.tone.end, moment);
  if (start >= real) return moment;
  const Periods late = real - start;
  if (late < kLeastHoldUpSaid) return moment;
  const bool say = !s.heldUp || real > s.heldUpAt + kHoldUpsApart;
  s.heldUp = true;
  s.heldUpAt = real;
  const std::string seconds = holdUpSeconds(late);
  if (late > kLongestHoldUp) {
    postNotice(p.ports.notices, "The station was held up " + seconds + " s: its schedule goes on from now.");
    return queueMoment(p.sound.tone, real + ahead.margin);
  }
  if (say) postNotice(p.ports.notices, "The station was held up " + seconds + " s: the sound had a gap, the schedule keeps its times.");
  return moment;
}

void playSound(Platform& p, std::int16_t hz, float ticks) {
  stepBoundary(p);
  if (ticks == 0.0f) {
    // The schedule's own stop, at the moment the queue rule hands it over:
    // what was queued before it still sounds up to there.
    stopSound(p);
    stepDone(p);
    stepBoundary(p);
    return;
  }
  const std::uint32_t length = soundLength(ticks);
  if (length == 0) {
    stepDone(p);
    stepBoundary(p);
    return;
  }
  checkFrequency(hz);
  const WriteAhead ahead = p.ports.clock.writeAhead();
  Periods real = p.ports.clock.now();
  // What the screen shows up to here belongs to the moment before this sound.
  if (p.display.screen.dirty) showScreen(p);
  Periods moment = queueMoment(p.sound.tone, scheduleMoment(p));
  // The program runs ahead of real time by up to the margin and a batch; past
  // that it sleeps until only the margin is left.
  if (moment > real + ahead.margin + ahead.batch) {
    settleOutputs(p);
    while ((real = p.ports.clock.now()) + ahead.margin < moment && !p.sound.silenced) {
      waitForMoment(p, real, moment - ahead.margin);
      pumpInput(p);
      throwOnQuitSignal(p);
      showScreen(p);
    }
  }
  moment = heldUp(p, moment, real, ahead);
  if (p.display.screen.dirty && moment > p.sound.schedule.now) showScreen(p);
  p.sound.schedule.now = std::max(p.sound.schedule.now, moment);
  // Silenced by F10 while waiting: the program ends at the boundary below.
  if (!ending(p)) {
    const ScheduledSound s = enqueue(p.sound.tone, p.sound.schedule.now, length, hz);
    p.sound.muting.play(s);
    p.sound.silenced = false;
    p.sound.schedule.idle = false;
  }
  stepDone(p);
  stepBoundary(p);
}

}  // namespace cw
