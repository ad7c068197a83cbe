// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound path: each sound handed over at its moment of the schedule,
// through the muting, to the device and any recording, and the PTT asked for
// around it. Real time only paces it: the schedule is the queue rule's alone.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/clock/sound_period.h"
#include "platform/muting.h"
#include "platform/notices.h"
#include "platform/ptt_schedule.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/tone_queue.h"

namespace cw {

class SoundPath {
 public:
  SoundPath(Clock& clock, Notices& notices, PttSchedule& ptt)
      : clock_(clock), notices_(notices), ptt_(ptt), muting_(ptt, outputs_) {}
  SoundPath(const SoundPath&) = delete;
  SoundPath& operator=(const SoundPath&) = delete;

  // The device, a recording, a test's timeline: fed alike, after the muting.
  void addOutput(SoundOutput& out) { outputs_.push_back(&out); }

  // Where the schedule stands: the moment the queue rule last handed a sound
  // over. It is never set from the clock, but for a start after the program
  // waited for input with nothing left to sound (moment()), and for a hold-up
  // too long to make up for.
  Periods now() const { return now_; }
  // The schedule's moment for what is queued next. After the program waited
  // for input with nothing left to sound, the schedule goes on a margin ahead
  // of real time.
  Periods moment();
  // The moment the queue rule hands the next sound over at.
  Periods nextStart() { return queueMoment(tone_, moment()); }
  // The moment a sound the queue rule hands over at `moment` takes, real time
  // standing at `real`. In time, its own. After a hold-up while sound was
  // scheduled (the process stopped, a machine too busy) the schedule makes up
  // for it: the sounds keep their times, those already past are not heard,
  // and it is said. One longer than that starts the schedule anew from now.
  Periods momentAfterHoldUp(Periods moment, Periods real);
  // The schedule moves on to `at` (never back).
  void moveTo(Periods at);
  // A sound handed over at the schedule's moment.
  void queue(std::uint32_t length, std::int16_t hz);
  // The PTT's lead of silence, queued at `at` (the schedule's moment) without
  // moving the schedule.
  ScheduledSound queueLead(Periods at, std::uint32_t length);
  // All sound stops at the schedule's moment, as a sound of duration 0 stops
  // it: the sound sounding ends, waiting ones are dropped, every output is cut.
  void stop();
  // All sound stops at once, where it is heard: the program ends. Once: a
  // second call before a new sound does nothing.
  void silenceNow();
  // Every output lets go of what it holds from `at` on (an output time), the
  // queue keeping the schedule as it was: the switch mutes from there.
  void cutOutputs(Periods at) { muting_.cut(at); }
  // Final before every wait: no cut will come before the schedule's moment,
  // nor before what is heard.
  void settle();
  // The program ends; nothing after `at` will be scheduled.
  void finish(Periods at) { muting_.finish(at); }
  // The program waited for input since the last sound.
  void idle() { idle_ = true; }
  // Every output was cut since the last sound handed over.
  bool silenced() const { return silenced_; }
  // The end of the last sound handed over that is heard.
  Periods heardEnd() const { return muting_.heardEnd(); }
  Periods toneEnd() const { return tone_.end; }
  const ToneQueue& tone() const { return tone_; }
  // How far ahead of what is heard the schedule stands, in seconds: what is
  // printed now is shown, and a time stamp printed now read, that much later.
  double secondsAhead();

 private:
  void cutAll(Periods at);

  Clock& clock_;
  Notices& notices_;
  PttSchedule& ptt_;
  std::vector<SoundOutput*> outputs_;
  Muting muting_;  // every sound, cut and settle reaches the outputs through it
  ToneQueue tone_;
  Periods now_ = 0;
  // The program waited for input since the last sound. Not at the start: the
  // schedule's moment 0 is its first sound, real time counted from there.
  bool idle_ = false;
  bool silenced_ = false;
  bool heldUpSaid_ = false;  // a hold-up was said,
  Periods heldUpAt_ = 0;     // when real time stood there
};

}  // namespace cw
