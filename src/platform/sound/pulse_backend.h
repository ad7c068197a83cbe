// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PulseAudio (and PipeWire's PulseAudio service) through libpulse's threaded
// mainloop: the schedule is written ahead in large blocks as it is handed over,
// the stream rests corked while nothing is scheduled, and a cut flushes what
// the server holds instead of letting it drain.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/renderer.h"
#include "platform/sound/sound_backend.h"

namespace cw {

// `device` chooses the sink as chooseOutput does: its name as `pactl list short
// sinks` prints it, or (part of) its description; "" for the server's default.
// `shortBuffer`: the sink keeps about 40 ms rather than 300 ms (a keyed
// transmitter follows what is heard).
std::unique_ptr<SoundBackend> makePulseBackend(const std::string& device, const RenderSettings& render,
                                               bool shortBuffer = false);

// The sinks of the server the environment names; nullopt when no server answers
// within about a second.
std::optional<std::vector<OutputInfo>> pulseOutputs();

}  // namespace cw
