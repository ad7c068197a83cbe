// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the schedule into samples. Pure: the same sounds give the same samples
// for any sample range, whether rendered in one go or in pieces, so the sound
// device and a recording of the same run agree to the sample.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/sound/sound_output.h"

namespace cw {

struct RenderSettings {
  std::uint32_t rate = 48000;
  double edgeMs = 2.0;  // raised-cosine rise and fall inside each tone; 0 for hard edges
  double gain = 1.0;    // linear; no sample exceeds it
};

struct Renderer {
  RenderSettings settings;
  std::uint32_t edgeSamples = 0;
  std::vector<float> rise;  // edgeSamples values of the full-length rise, from 0
};

Renderer makeRenderer(const RenderSettings& settings);

// The samples [first, end) a sound occupies at the rate.
struct SampleSpan {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
};
SampleSpan samplesOf(const ScheduledSound& s, std::uint32_t rate);

// Writes the part of one sound that falls in the samples [from, from + out.size())
// into out; samples outside the sound are left as they are.
void renderSound(const Renderer& r, const ScheduledSound& s, std::uint64_t from, std::span<float> out);

// Renders [from, from + out.size()) of a schedule: the sounds in time order and
// not overlapping, exact zeros wherever none sounds.
void renderSounds(const Renderer& r, std::span<const ScheduledSound> sounds, std::uint64_t from,
                  std::span<float> out);

// Full scale 1.0 to 16-bit, rounded, clipped.
void toInt16(std::span<const float> in, std::span<std::int16_t> out);

}  // namespace cw
