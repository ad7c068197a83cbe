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
#include <vector>

#include "platform/clock/clock.h"
#include "platform/loop/poller.h"
#include "platform/notices.h"
#include "platform/sound/paced_clock.h"
#include "platform/sound/renderer.h"
#include "platform/sound/sound_backend.h"
#include "platform/sound/sound_output.h"

namespace cw {

struct AudioOptions {
  std::string api;          // "" picks PulseAudio when a server answers, else ALSA; or "pulse", "alsa", "jack", "none"
  std::string device;       // "" for the API's default output; else as chooseOutput takes it
  double edgeMs = 2.0;      // raised-cosine rise and fall of each tone; 0 for hard edges
  double gain = 1.0;        // linear output level, 1.0 is full scale
  Waveform waveform = Waveform::Square;
  std::uint32_t rate = 48000;
  // Past this long without the device the waits end the program (Abandon,
  // DeviceGone); 0 for never.
  std::chrono::seconds deviceTimeout{0};
};

// The device's parts, owned together: the back end, the system time that
// paces it, and the clock that is both the program's clock and the output of
// its schedule (`clock`, used as such).
struct AudioDevice {
  // The program's waits sleep on `poller` (the program's), which waits on the
  // sound server too; what happens to the device (none, lost, back) is said
  // through `notices`.
  AudioDevice(const AudioOptions& options, Poller& poller, Notices& notices);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  std::unique_ptr<SoundBackend> backend;
  PacedClock clock;
};

// What one sound system offers, for --list-devices.
struct SystemOutputs {
  std::string system;                // as --audio-api names it
  std::vector<OutputInfo> outputs;
  std::string nothingWhy;            // why it offers none
};
// The listing: each system with its outputs, what a systemd unit reaches, or
// why a system offers nothing.
std::string outputsText(const std::vector<SystemOutputs>& systems);
// The outputs of the sound system `api` names ("" every one), for --list-devices.
std::string listOutputDevices(const std::string& api);

}  // namespace cw
