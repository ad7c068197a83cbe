// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where scheduled sounds go: the sound device, a recording, a test's timeline.
#include <cstdint>

#include "platform/clock/sound_period.h"

namespace cw {

// One sound of the schedule. hz 0 and silenceHz are silent.
struct ScheduledSound {
  Periods start = 0;
  std::uint32_t length = 0;  // periods
  std::int16_t hz = 0;
};

inline bool isSilent(std::int16_t hz) { return hz == 0 || hz == silenceHz; }

// What SoundOutput::cut does to a schedule in time order: sounds from `at` on
// are dropped, the one sounding at `at` ends there. Works on any sequence of
// ScheduledSound with back, pop_back and empty.
template <typename Sounds>
void cutSounds(Sounds& sounds, Periods at) {
  while (!sounds.empty() && sounds.back().start >= at) sounds.pop_back();
  if (!sounds.empty()) {
    auto& last = sounds.back();
    if (last.start + last.length > at) last.length = static_cast<std::uint32_t>(at - last.start);
  }
}

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // A sound that starts at or after every sound handed over before.
  virtual void play(const ScheduledSound& sound) = 0;
  // All sound stops at `at`: the sound sounding then ends there, later ones are dropped.
  virtual void cut(Periods at) = 0;
  // The program ends; nothing after `at` will be scheduled.
  virtual void finish(Periods at) = 0;
};

}  // namespace cw
