// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/audio_device.h"

#include <utility>

#include "platform/sound/pulse_backend.h"
#include "platform/sound/rtaudio_backend.h"

namespace cw {

namespace {

const char* const kSoundOff = "Sound off: the station runs silent, timing kept by the system clock.";
const char* const kUnknownApi = "Unknown sound system: the station runs silent, timing kept by the system clock.";

// No sound system: the schedule runs on the system clock alone.
class SilentBackend final : public SoundBackend {
 public:
  explicit SilentBackend(std::string why) : why_(std::move(why)) {}
  void open() override {}
  std::string problem() const override { return why_; }
  bool worthRetrying() const override { return false; }
  std::uint32_t rate() const override { return 48000; }
  std::string outputName() const override { return "none"; }
  Progress progress() override { return {}; }
  void play(std::span<const ScheduledSound>) override {}
  void cut(Periods) override {}
  void idle() override {}
  void drop() override {}
  void finish() override {}
  std::uint64_t underflows() const override { return 0; }
  int wakeFd() override { return -1; }

 private:
  std::string why_;
};

std::unique_ptr<SoundBackend> backendFor(const AudioOptions& o, Poller& poller) {
  const RenderSettings render{o.rate, o.edgeMs, o.gain, o.waveform};
  std::string api = o.api;
  if (api == "none") return std::make_unique<SilentBackend>(kSoundOff);
  if (api.empty()) api = pulseOutputs() ? "pulse" : "alsa";
  if (api == "pulse") return makePulseBackend(o.device, render, poller);
  if (api == "alsa" || api == "jack") return makeRtAudioBackend(api, o.device, render);
  return std::make_unique<SilentBackend>(kUnknownApi);
}

PaceSettings paceOf(const AudioOptions& o) {
  PaceSettings s;
  s.deviceTimeout = o.deviceTimeout;
  return s;
}

AudioOptions withRate(AudioOptions o) {
  if (o.rate == 0) o.rate = 48000;
  return o;
}

}  // namespace

AudioDevice::AudioDevice(const AudioOptions& options, Poller& poller, Notices& notices)
    : backend(backendFor(withRate(options), poller)), clock(*backend, poller, notices, paceOf(options)) {}

AudioDevice::~AudioDevice() { backend->finish(); }

std::string listOutputDevices() {
  std::string out;
  if (const auto sinks = pulseOutputs()) {
    for (const auto& s : *sinks) out += outputLine("pulse", s) + "\n";
  }
  // Each labelled as --audio-api names its system.
  for (const char* system : {"alsa", "jack"}) {
    for (const auto& o : rtAudioOutputs(system)) out += outputLine(system, o) + "\n";
  }
  return out.empty() ? "No output devices.\n" : out;
}

}  // namespace cw
