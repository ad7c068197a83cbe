#pragma once
// The sound device that feeds the transmitter, reached through RtAudio, and the
// clock that paces the schedule by what the device has played. Without a device
// (or after it fails) the same schedule is paced by the system clock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/clock/input_wait.h"
#include "platform/notices.h"
#include "platform/sound/sound_output.h"

namespace cw {

struct AudioOptions {
  std::string api;          // "" picks PulseAudio when a server answers, else ALSA; or "pulse", "alsa", "jack", "none"
  std::string device;       // "" for the API's default output
  double edgeMs = 2.0;      // raised-cosine rise and fall of each tone; 0 for hard edges
  double gain = 1.0;        // linear output level, 1.0 is full scale
  std::uint32_t rate = 48000;
};

class AudioDevice final : public Clock, public SoundOutput {
 public:
  // The program's waits sleep on `wait`; what happens to the device (none, lost)
  // is said through `notices`.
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

  bool hasSound() const;       // a device is open and playing

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The output devices of every compiled API, one per line, for --list-devices.
std::string listOutputDevices();

}  // namespace cw
