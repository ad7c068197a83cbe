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
