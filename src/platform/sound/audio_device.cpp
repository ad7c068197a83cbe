// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/audio_device.h"

#include <utility>

#include "platform/sound/pulse_backend.h"
#include "platform/sound/rtaudio_backend.h"

namespace cw {

namespace {

// Chooses the sound back end for the options, puts the pacing clock on top of it, and writes the
// listing of outputs. Options pass through withRate() and backendFor(), which falls back to a
// silent back end where no sound system is wanted or known, so the clock has a back end to work
// with in either case. The listing is separate: listOutputDevices() gathers what each system
// offers and outputsText() turns it into text without asking any device.
const char* const kSoundOff = "Sound off: the station runs silent, timing kept by the system clock.";
const char* const kUnknownApi = "Unknown sound system: the station runs silent, timing kept by the system clock.";

// No sound system: the schedule runs on the system clock alone.
class SilentBackend final : public SoundBackend {
 public:
  explicit SilentBackend(std::string why) : why_(std::move(why)) {}
  void open() override {}
  // PacedClock posts this as its notice when the back end is not ready after opening.
  std::string problem() const override { return why_; }
  // Keeps PacedClock from trying to open it again and from cutting its sleeps short for such
  // tries.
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
  // The test is whether a server answered, not whether it has sinks: an empty list still picks
  // pulse.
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

// The members' order matters: backend is built before clock, whose constructor keeps a reference
// to it, opens it and may sleep on the poller until it is ready.
AudioDevice::AudioDevice(const AudioOptions& options, Poller& poller, Notices& notices)
    : backend(backendFor(withRate(options), poller)), clock(*backend, poller, notices, paceOf(options)) {}

// Runs while both members still live; clock then goes before the backend it refers to. After
// PacedClock::finish() this is a second finish() on the same back end.
AudioDevice::~AudioDevice() { backend->finish(); }

namespace {

// What each system is, as the listing's heading says it.
std::string heading(const std::string& system) {
  if (system == "pulse") {
    return "pulse: PulseAudio (or PipeWire's PulseAudio service), the sound server of this login; "
           "a systemd unit cannot reach it";
  }
  if (system == "jack") return "jack: JACK, a sound server of this login; a systemd unit cannot reach it";
  return "alsa: ALSA, the sound cards and ALSA's own devices";
}

}  // namespace

std::string outputsText(const std::vector<SystemOutputs>& systems) {
  std::string out;
  const OutputInfo* forUnit = nullptr;
  bool any = false, alsa = false;
  for (const SystemOutputs& s : systems) {
    // Set even when ALSA lists nothing, so the closing hint for units also follows a listing with
    // PulseAudio sinks alone.
    alsa = alsa || s.system == "alsa";
    if (s.outputs.empty()) {
      out += s.system + ": " + s.nothingWhy + "\n";
      continue;
    }
    any = true;
    out += heading(s.system) + "\n";
    for (const OutputInfo& o : s.outputs) {
      out += outputLine(o);
      if (s.system == "alsa") {
        out += o.unitReaches ? ": a sound card; a systemd unit reaches it"
                             : ": through the sound server of this login; a systemd unit cannot reach it";
      }
      out += "\n";
      // Only the first output a unit reaches is kept, as a pointer into the caller's list, which
      // outlives this call.
      if (o.unitReaches && !forUnit) forUnit = &o;
    }
  }
  // Tested before the unit hints, which make sense only below at least one listed output; the
  // reasons gathered so far stay in front.
  if (!any) return out + "No output devices: the station would run silent, timed by the system clock.\n";
  if (forUnit) {
    out += "For the systemd unit (/etc/cwstation.conf): audio-api = alsa, device = " + forUnit->name + "\n";
  } else if (alsa) {
    out += "A systemd unit reaches none of these: it plays through ALSA on a sound card (hw:CARD=...).\n";
  }
  return out;
}

std::string listOutputDevices(const std::string& api) {
  if (api == "none") return "none: no sound system; the station runs silent, timing kept by the system clock.\n";
  std::vector<SystemOutputs> systems;
  if (api.empty() || api == "pulse") {
    // No value means no server answered, an empty list a server without sinks; the two get
    // different reasons below.
    const auto sinks = pulseOutputs();
    systems.push_back({"pulse", sinks.value_or(std::vector<OutputInfo>{}),
                       sinks ? "the server answers, with no sink"
                             : "no PulseAudio server answers this login (PULSE_SERVER, or the socket in "
                               "XDG_RUNTIME_DIR)"});
  }
  if (api.empty() || api == "alsa") systems.push_back({"alsa", rtAudioOutputs("alsa"), ""});
  // Must come before JACK is added, while back() is still the ALSA entry; the reason is asked for
  // only when the list is empty.
  if (!systems.empty() && systems.back().system == "alsa" && systems.back().outputs.empty()) {
    systems.back().nothingWhy = alsaNothingWhy();
  }
  if (api.empty() || api == "jack") systems.push_back({"jack", rtAudioOutputs("jack"), "no JACK server answers"});
  return outputsText(systems);
}

}  // namespace cw
