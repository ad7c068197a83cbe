// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace cw {

namespace {

// One period of a square wave summed from its odd harmonics up to `harmonics`,
// scaled so that its largest sample is 1. Linear interpolation between table
// samples never leaves their range, so no rendered sample exceeds the gain.
constexpr int kTableBits = 12;
constexpr std::uint32_t kTableSize = 1u << kTableBits;
constexpr int kFracBits = 32 - kTableBits;
constexpr float kFracScale = 1.0f / float(1u << kFracBits);

struct ToneTable {
  std::uint32_t harmonics = 0;
  std::array<float, kTableSize + 1> wave{};  // one guard sample for interpolation
};

// Tables about a sixth of an octave apart in bandwidth: a tone uses the richest
// one whose harmonics all lie below the Nyquist frequency, so what it lacks of the
// ideal square wave lies in the top sixth of the band.
std::vector<ToneTable> buildTables() {
  std::vector<std::uint32_t> counts;
  for (std::uint32_t k = 1; k < kTableSize / 2;) {
    counts.push_back(k);
    std::uint32_t next = static_cast<std::uint32_t>(std::lround(k * 1.125)) | 1u;
    k = std::max(next, k + 2);
  }
  std::vector<double> sine(kTableSize);
  for (std::uint32_t n = 0; n < kTableSize; ++n) sine[n] = std::sin(2.0 * std::numbers::pi * n / kTableSize);
  std::vector<double> sum(kTableSize, 0.0);
  std::vector<ToneTable> tables(counts.size());
  std::uint32_t added = 0;  // highest harmonic in sum so far
  for (std::size_t t = 0; t < counts.size(); ++t) {
    for (std::uint32_t k = added == 0 ? 1 : added + 2; k <= counts[t]; k += 2) {
      const double amp = 4.0 / (std::numbers::pi * k);
      for (std::uint32_t n = 0; n < kTableSize; ++n) sum[n] += amp * sine[(std::uint64_t(k) * n) & (kTableSize - 1)];
      added = k;
    }
    double peak = 0;
    for (double v : sum) peak = std::max(peak, std::fabs(v));
    tables[t].harmonics = counts[t];
    for (std::uint32_t n = 0; n < kTableSize; ++n) tables[t].wave[n] = static_cast<float>(sum[n] / peak);
    tables[t].wave[kTableSize] = tables[t].wave[0];
  }
  return tables;
}

const std::vector<ToneTable>& toneTables() {
  static const std::vector<ToneTable> tables = buildTables();
  return tables;
}

// The table for a tone at the rate, or null when not even its fundamental lies
// below the Nyquist frequency (or the tone is silent).
const ToneTable* tableFor(std::int16_t hz, std::uint32_t rate) {
  if (hz <= 0 || isSilent(hz)) return nullptr;
  // the highest odd harmonic k with k * hz < rate / 2
  std::uint32_t k = (rate - 1) / (2u * static_cast<std::uint32_t>(hz));
  if (k % 2 == 0) k = k == 0 ? 0 : k - 1;
  if (k == 0) return nullptr;
  const auto& tables = toneTables();
  auto it = std::upper_bound(tables.begin(), tables.end(), k,
                             [](std::uint32_t v, const ToneTable& t) { return v < t.harmonics; });
  return &*(it - 1);
}

float riseAt(std::uint32_t k, std::uint32_t edge) {
  return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * double(k) / double(edge)));
}

}  // namespace

Renderer makeRenderer(const RenderSettings& settings) {
  Renderer r;
  r.settings = settings;
  r.settings.rate = std::max<std::uint32_t>(settings.rate, 1);
  const double edge = std::isfinite(settings.edgeMs) ? std::max(settings.edgeMs, 0.0) : 0.0;
  r.edgeSamples = static_cast<std::uint32_t>(std::min(std::lround(edge * r.settings.rate / 1000.0), 1L << 24));
  r.rise.resize(r.edgeSamples);
  for (std::uint32_t k = 0; k < r.edgeSamples; ++k) r.rise[k] = riseAt(k, r.edgeSamples);
  (void)toneTables();  // built here, never on the audio thread
  return r;
}

SampleSpan samplesOf(const ScheduledSound& s, std::uint32_t rate) {
  return {sampleAt(s.start, rate), sampleAt(s.start + s.length, rate)};
}

void renderSound(const Renderer& r, const ScheduledSound& s, std::uint64_t from, std::span<float> out) {
  const SampleSpan span = samplesOf(s, r.settings.rate);
  const std::uint64_t to = from + out.size();
  const std::uint64_t a = std::max(span.first, from);
  const std::uint64_t b = std::min(span.end, to);
  if (a >= b) return;
  float* dst = out.data() + (a - from);
  const ToneTable* table = tableFor(s.hz, r.settings.rate);
  if (!table) {
    std::memset(dst, 0, (b - a) * sizeof(float));
    return;
  }
  const auto inc = static_cast<std::uint32_t>(
      std::llround(double(s.hz) * 4294967296.0 / double(r.settings.rate)));
  const std::uint64_t length = span.end - span.first;
  const auto edge = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.edgeSamples, length / 2));
  const float gain = static_cast<float>(r.settings.gain);
  const float* wave = table->wave.data();

  // Sample i of the sound (counted from its first) has phase i * inc, so any
  // piece of it comes out the same as the whole.
  std::uint64_t i = a - span.first;
  const std::uint64_t iEnd = b - span.first;
  std::uint32_t phase = static_cast<std::uint32_t>(i * inc);
  auto tone = [&](std::uint32_t ph) {
    const std::uint32_t idx = ph >> kFracBits;
    const float frac = float(ph & ((1u << kFracBits) - 1)) * kFracScale;
    return wave[idx] + (wave[idx + 1] - wave[idx]) * frac;
  };
  auto envelope = [&](std::uint64_t k) {  // k: distance to the nearer end, below edge
    return edge == r.edgeSamples ? r.rise[k] : riseAt(static_cast<std::uint32_t>(k), edge);
  };
  // Rise over the first `edge` samples, fall over the last edge - 1: the fall's
  // zero is the sample after the sound, so both edges have the same shape.
  const std::uint64_t steadyFrom = edge;
  const std::uint64_t steadyTo = edge == 0 ? length : length - edge + 1;
  for (; i < iEnd && i < steadyFrom; ++i, phase += inc) *dst++ = gain * tone(phase) * envelope(i);
  for (const std::uint64_t stop = std::min(iEnd, steadyTo); i < stop; ++i, phase += inc) *dst++ = gain * tone(phase);
  for (; i < iEnd; ++i, phase += inc) *dst++ = gain * tone(phase) * envelope(length - i);
}

void renderSounds(const Renderer& r, std::span<const ScheduledSound> sounds, std::uint64_t from,
                  std::span<float> out) {
  std::memset(out.data(), 0, out.size_bytes());
  const std::uint64_t to = from + out.size();
  for (const auto& s : sounds) {
    if (isSilent(s.hz)) continue;
    const SampleSpan span = samplesOf(s, r.settings.rate);
    if (span.end <= from) continue;
    if (span.first >= to) break;
    renderSound(r, s, from, out);
  }
}

void toInt16(std::span<const float> in, std::span<std::int16_t> out) {
  const std::size_t n = std::min(in.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Branch-free so that it vectorizes: halves round away from zero.
    const float v = std::min(std::max(in[i], -1.0f), 1.0f) * 32767.0f;
    out[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(v + std::copysign(0.5f, v)));
  }
}

}  // namespace cw
