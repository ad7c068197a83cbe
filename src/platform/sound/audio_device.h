// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound device that feeds the transmitter: the back end of the sound
// system chosen (native PulseAudio, or RtAudio for ALSA and JACK) under the
// clock that paces the schedule by it. Without a device (or while it is away)
// the same schedule is paced by the system clock.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock/clock.h"
#include "platform/clock/input_wait.h"
#include "platform/notices.h"
#include "platform/sound/sound_output.h"

namespace cw {

struct AudioOptions {
  std::string api;          // "" picks PulseAudio when a server answers, else ALSA; or "pulse", "alsa", "jack", "none"
  std::string device;       // "" for the API's default output; else as chooseOutput takes it
  double edgeMs = 2.0;      // raised-cosine rise and fall of each tone; 0 for hard edges
  double gain = 1.0;        // linear output level, 1.0 is full scale
  std::uint32_t rate = 48000;
  // Past this long without the device the waits end the program (Abandon,
  // DeviceGone); 0 for never.
  std::chrono::seconds deviceTimeout{0};
  // A transmitter is keyed by what is heard: the device keeps a short buffer,
  // so that what is heard is known closely and a cut is heard at once, at some
  // cost in wake-ups.
  bool keyed = false;
};

class AudioDevice final : public Clock, public SoundOutput {
 public:
  // The program's waits sleep on `wait`; what happens to the device (none, lost,
  // back) is said through `notices`.
  AudioDevice(const AudioOptions& options, InputWait& wait, Notices& notices);
  ~AudioDevice() override;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Clock
  Periods now() override;
  Periods earliestStart() override;
  void waitUntil(Periods t) override;
  void waitForInput() override;
  Periods playedOut() override;
  void waitUntilPlayed(Periods t) override;

  // SoundOutput
  void play(const ScheduledSound& sound) override;
  void cut(Periods at) override;
  void finish(Periods at) override;

  bool hasSound() const;       // a device is open and takes the schedule
  std::uint64_t underflows() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The outputs of every sound system, one per line with its stable name and its
// description, for --list-devices.
std::string listOutputDevices();

}  // namespace cw
