// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tone generator's queue in schedule time: which sounds are handed over,
// when the next one may be queued, where it starts.
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "platform/sound/sound_output.h"

namespace cw {

// A sound the generator cannot play: a duration below 0 or above 65535 ticks,
// a frequency from 1 to 36 or below 0.
struct SoundRefused : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

struct ToneQueue {
  std::deque<ScheduledSound> sounds;  // handed over and not known to have ended
  Periods end = 0;                     // end of the last sound handed over
};

// The length in periods that a duration of `ticks` sounds for: 0 when nothing
// is played. Throws SoundRefused for a duration out of range.
std::uint32_t soundLength(float ticks);
// The frequencies the generator sounds: 0 (silence) or 37 Hz and up.
bool soundableFrequency(std::int16_t hz);
// Throws SoundRefused for a frequency the generator cannot sound.
void checkFrequency(std::int16_t hz);
// The earliest moment at or after `now` at which at most one sound is waiting
// and the sound playing, if any, is in its last period.
Periods queueMoment(const ToneQueue& q, Periods now);
// Queues a sound at `now` (a moment the queue rule allows) and returns it.
ScheduledSound enqueue(ToneQueue& q, Periods now, std::uint32_t length, std::int16_t hz);
// Stops all sound at `now`: the sound playing ends, waiting ones are dropped.
void stopAll(ToneQueue& q, Periods now);

}  // namespace cw
