// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ALSA and JACK through RtAudio: a stream the device's callback pulls buffer by
// buffer, rendered from the schedule handed over through the device feed.
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/renderer.h"
#include "platform/sound/sound_backend.h"

namespace cw {

// `system` is "alsa" or "jack"; `device` chooses the output as chooseOutput does
// ("" for the default). ALSA outputs are named hw:CARD=id,DEV=n (plughw:CARD=...
// picks the same card) and described by the card's name.
std::unique_ptr<SoundBackend> makeRtAudioBackend(const std::string& system, const std::string& device,
                                                 const RenderSettings& render);

// The outputs RtAudio offers on `system`.
// The outputs RtAudio lists for "alsa" or "jack", each marked whether a
// system service reaches it (an ALSA card, not a plugin to a sound server).
std::vector<OutputInfo> rtAudioOutputs(const std::string& system);
// Why ALSA lists no output: no card at all, or cards without one it can open.
std::string alsaNothingWhy();

}  // namespace cw
