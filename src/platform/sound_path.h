// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound path: each sound handed over at its moment of the schedule,
// through the muting, to the device and any recording, and the real clock
// pacing it.
#include <cstdint>
#include <vector>

#include "platform/clock/sound_period.h"
#include "platform/keying.h"
#include "platform/muting.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/tone_queue.h"

namespace cw {

struct Platform;

// Where the schedule stands: the moment the queue rule last handed a sound
// over. It is never set from the clock, but for a start after the program
// waited for input with nothing left to sound, and for a hold-up too long to
// make up for.
struct ScheduleState {
  Periods now = 0;
  // The program waited for input since the last sound. Not at the start: the
  // schedule's moment 0 is its first sound, real time counted from there.
  bool idle = false;
  bool heldUp = false;     // a hold-up was said,
  Periods heldUpAt = 0;    // when real time stood there
};

// The sound path: the queue rule's schedule, the outputs it is handed to
// through the muting in front of them, and the transmitter keyed around it.
struct SoundPath {
  SoundPath() : muting(ptt, outputs) {}
  SoundPath(const SoundPath&) = delete;
  SoundPath& operator=(const SoundPath&) = delete;

  ScheduleState schedule;
  ToneQueue tone;
  std::vector<SoundOutput*> outputs;  // the device and any recording, fed alike
  PttState ptt;                       // the transmitter's keying; none by default
  Muting muting;                      // every sound, cut and settle reaches the outputs through it
  bool silenced = false;              // every output was cut since the last sound handed over
};

void playSound(Platform& p, std::int16_t hz, float ticks);
// The schedule's moment for what is queued next. After the program waited for
// input with nothing left to sound, the schedule goes on a margin ahead of
// real time.
Periods scheduleMoment(Platform& p);
// All sound stops at the schedule's moment, as a sound of duration 0 stops it:
// the sound sounding ends, waiting ones are dropped, every output is cut there.
void stopSound(Platform& p);
// The moment silenceNow stops all sound at: what is heard now.
Periods cutMoment(Platform& p);
// All sound stops at once, where it is heard: the program ends. Once: a
// second call before a new sound does nothing.
void silenceNow(Platform& p);
// How far ahead of what is heard the schedule stands, in seconds: what is
// printed now is shown, and a time stamp printed now read, that much later.
double secondsAhead(Platform& p);
// True from the capture of F10 (or a quit signal) on: the program is ending,
// silenced, and hands over no more sound.
bool ending(Platform& p);
// Final before every wait: no cut will come before the schedule's moment, nor
// before what is heard.
void settleOutputs(Platform& p);
// The next heard moment at which the program has something to do: the
// keying, or a screen to show. kNever for none.
Periods nextHeardMoment(Platform& p);

}  // namespace cw
