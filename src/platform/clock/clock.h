// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pace of the schedule. The schedule itself (when each sound starts, where
// each cut falls) is decided by the tone generator's queue rule alone; a clock
// only says where real time stands in it, so that the program waits while it
// would run too far ahead of what is heard.
#include "platform/clock/sound_period.h"

namespace cw {

// How far ahead of real time the schedule is handed over. The program hands
// sounds over while they start no later than `margin + batch` ahead of now();
// when it must wait, it waits until the next one is only `margin` ahead, so
// that one wake-up hands over a batch of sounds. A wake-up late by less than
// the margin changes nothing that is heard or recorded.
struct WriteAhead {
  Periods margin = 0;
  Periods batch = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Where real time stands in the schedule: a sound handed over now still
  // sounds whole from here on. Never goes back.
  virtual Periods now() = 0;
  virtual WriteAhead writeAhead() const { return {}; }
  // Sleeps until now() >= t, or less when input arrives; callers loop.
  virtual void waitUntil(Periods t) = 0;
  // Sleeps until input arrives (a key, a signal, a resize).
  virtual void waitForInput() = 0;
  // The schedule time the output has reached: the sound heard now. A device
  // that holds sound in its buffers is behind now() by what they hold; a
  // transmitter is keyed, and the screen shown, by this time.
  virtual Periods playedOut() { return now(); }
  // Sleeps until playedOut() >= t, or less when input arrives; callers loop.
  virtual void waitUntilPlayed(Periods t) { waitUntil(t); }
  // A device takes the schedule's sound now: no transmitter is keyed without it.
  virtual bool hasSound() { return true; }
};

}  // namespace cw
