// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PulseAudio (and PipeWire's PulseAudio service) through libpulse on the
// program's own loop: the schedule is written ahead in large blocks, once
// before each sleep of the program; a cut writes over what the server holds
// past it; the stream rests corked while nothing is scheduled.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/loop/poller.h"
#include "platform/sound/renderer.h"
#include "platform/sound/sound_backend.h"

namespace cw {

// `device` chooses the sink as chooseOutput does: its name as `pactl list short
// sinks` prints it, or (part of) its description; "" for the server's default.
// What the server says is waited on and read by the program's sleeps on `poller`.
std::unique_ptr<SoundBackend> makePulseBackend(const std::string& device, const RenderSettings& render,
                                               Poller& poller);

// The sinks of the server the environment names; nullopt when no server answers
// within about a second.
std::optional<std::vector<OutputInfo>> pulseOutputs();

}  // namespace cw
