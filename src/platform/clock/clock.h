// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pace of the schedule.
#include "platform/clock/sound_period.h"

namespace cw {

class Clock {
 public:
  virtual ~Clock() = default;
  // The earliest schedule time at which a sound handed over now can start.
  virtual Periods now() = 0;
  // The earliest schedule time at which a sound handed over now still plays
  // whole. A device that takes sounds a large buffer at a time reports now()
  // a buffer late, to wake the program in time; the sound that follows the
  // queue must still start where the queue ends, or every element would be
  // followed by a gap.
  virtual Periods earliestStart() { return now(); }
  // Sleeps until now() >= t, or less when input arrives; callers loop.
  virtual void waitUntil(Periods t) = 0;
  // Sleeps until input arrives (a key, a signal, a resize).
  virtual void waitForInput() = 0;
  // The schedule time the output has reached: the sound heard now. A device
  // that holds sound in its buffers is behind now() by what they hold; a
  // transmitter is keyed by this time, not by the queue's.
  virtual Periods playedOut() { return now(); }
  // Sleeps until playedOut() >= t, or less when input arrives; callers loop.
  virtual void waitUntilPlayed(Periods t) { waitUntil(t); }
};

}  // namespace cw
