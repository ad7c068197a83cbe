// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One period of a sine, at the size and with the interpolation of the square
// wave's tables: what the interpolation leaves lies some 130 dB below the tone.
ToneTable buildSine() {
  ToneTable t;
  t.harmonics = 1;
  for (std::uint32_t n = 0; n < kTableSize; ++n) {
    t.wave[n] = static_cast<float>(std::sin(2.0 * std::numbers::pi * n / kTableSize));
  }
  t.wave[kTableSize] = t.wave[0];
  return t;
}

const ToneTable& sineTable() {
  static const ToneTable table = buildSine();
  return table;
}

// The table for a tone at the rate, or null when not even its fundamental lies
// below the Nyquist frequency (or the tone is silent).
const ToneTable* tableFor(std::int16_t hz, std::uint32_t rate, Waveform waveform) {
  if (hz <= 0 || isSilent(hz)) return nullptr;
  // the highest odd harmonic k with k * hz < rate / 2
  std::uint32_t k = (rate - 1) / (2u * static_cast<std::uint32_t>(hz));
  if (k % 2 == 0) k = k == 0 ? 0 : k - 1;
  if (k == 0) return nullptr;
  if (waveform == Waveform::Sine) return &sineTable();
  const auto& tables = toneTables();
  auto it = std::upper_bound(tables.begin(), tables.end(), k,
                             [](std::uint32_t v, const ToneTable& t) { return v < t.harmonics; });
  return &*(it - 1);
}

float riseAt(std::uint32_t k, std::uint32_t edge) {
  return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * double(k) / double(edge)));
}

// Full scale 1.0 to 16-bit: clipped, scaled, halves rounded away from zero.
inline std::int16_t int16Of(float in) {
  const float v = std::min(std::max(in, -1.0f), 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(static_cast<std::int32_t>(v + std::copysign(0.5f, v)));
}

inline void put(float*& dst, float v) { *dst++ = v; }
inline void put(std::int16_t*& dst, float v) { *dst++ = int16Of(v); }

// Four samples at a time, in the compiler's vector types (SSE2, NEON): the
// same operations in the same order as one at a time, so the same samples.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

template <typename To, typename From>
inline To bitsOf(const From& v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

inline void put4(float*& dst, F4 v) {
  std::memcpy(dst, &v, sizeof v);
  dst += 4;
}

inline void put4(std::int16_t*& dst, F4 in) {
  const F4 lo = F4{} - 1.0f, hi = F4{} + 1.0f;
  F4 v = in < lo ? lo : in;  // std::max(in, -1), std::min(v, 1) as int16Of takes them
  v = hi < v ? hi : v;
  v *= 32767.0f;
  const I4 sign = bitsOf<I4>(v) & static_cast<std::int32_t>(0x80000000u);
  const F4 half = bitsOf<F4>(bitsOf<I4>(F4{} + 0.5f) | sign);  // std::copysign(0.5f, v)
  const I4 n = __builtin_convertvector(v + half, I4);
  for (int k = 0; k < 4; ++k) dst[k] = static_cast<std::int16_t>(n[k]);
  dst += 4;
}

// The samples of one interpolated table lookup per sample, at a steady level.
template <typename Sample>
std::uint32_t steadyTone(const float* wave, std::uint32_t phase, std::uint32_t inc, float gain, Sample*& dst,
                         std::uint64_t n) {
  U4 ph = {phase, phase + inc, phase + 2 * inc, phase + 3 * inc};
  const U4 step = U4{} + 4 * inc;
  const U4 fracMask = U4{} + ((1u << kFracBits) - 1);
  for (; n >= 4; n -= 4, ph += step) {
    const U4 idx = ph >> kFracBits;
    const F4 frac = __builtin_convertvector(bitsOf<I4>(ph & fracMask), F4) * kFracScale;
    const F4 a = {wave[idx[0]], wave[idx[1]], wave[idx[2]], wave[idx[3]]};
    const F4 b = {wave[idx[0] + 1], wave[idx[1] + 1], wave[idx[2] + 1], wave[idx[3] + 1]};
    put4(dst, gain * (a + (b - a) * frac));
  }
  phase = ph[0];
  for (; n > 0; --n, phase += inc) {
    const std::uint32_t idx = phase >> kFracBits;
    const float frac = float(phase & ((1u << kFracBits) - 1)) * kFracScale;
    put(dst, gain * (wave[idx] + (wave[idx + 1] - wave[idx]) * frac));
  }
  return phase;
}

#if defined(__SSE2__)
// The recorder's case, eight samples at a time: each pair of neighbouring
// table samples in one load, the 16-bit samples packed in one store. The
// operations are int16Of's and tone's, in their order; int16Of's clipping is
// left out where it changes nothing (a gain of at most 1: the interpolation
// never leaves the table's range of -1 to 1).
template <>
std::uint32_t steadyTone(const float* wave, std::uint32_t phase, std::uint32_t inc, float gain, std::int16_t*& dst,
                         std::uint64_t n) {
  const bool clip = !(gain <= 1.0f);
  const __m128 g = _mm_set1_ps(gain);
  const __m128i fracMask = _mm_set1_epi32((1 << kFracBits) - 1);
  const __m128 fracScale = _mm_set1_ps(kFracScale);
  const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), full = _mm_set1_ps(32767.0f);
  const __m128 half = _mm_set1_ps(0.5f), signBit = _mm_set1_ps(-0.0f);
  const __m128i step = _mm_set1_epi32(static_cast<int>(4 * inc));
  __m128i ph = _mm_setr_epi32(static_cast<int>(phase), static_cast<int>(phase + inc),
                              static_cast<int>(phase + 2 * inc), static_cast<int>(phase + 3 * inc));
  auto pair = [wave](std::uint32_t p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wave + (p >> kFracBits))));
  };
  auto four = [&](std::uint32_t p) {
    const __m128 p01 = _mm_unpacklo_ps(pair(p), pair(p + inc));                // a0 a1 b0 b1
    const __m128 p23 = _mm_unpacklo_ps(pair(p + 2 * inc), pair(p + 3 * inc));  // a2 a3 b2 b3
    const __m128 a = _mm_movelh_ps(p01, p23);
    const __m128 b = _mm_movehl_ps(p23, p01);
    const __m128 frac = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(ph, fracMask)), fracScale);
    ph = _mm_add_epi32(ph, step);
    __m128 v = _mm_mul_ps(g, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac)));
    if (clip) v = _mm_min_ps(_mm_max_ps(v, lo), hi);
    v = _mm_mul_ps(v, full);
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_or_ps(_mm_and_ps(v, signBit), half)));
  };
  for (; n >= 8; n -= 8, phase += 8 * inc, dst += 8) {
    const __m128i first = four(phase);
    const __m128i second = four(phase + 4 * inc);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(first, second));  // all within 16 bits
  }
  for (; n > 0; --n, phase += inc) {
    const std::uint32_t idx = phase >> kFracBits;
    const float frac = float(phase & ((1u << kFracBits) - 1)) * kFracScale;
    put(dst, gain * (wave[idx] + (wave[idx + 1] - wave[idx]) * frac));
  }
  return phase;
}
#endif

template <typename Sample>
void renderSoundTo(const Renderer& r, const ScheduledSound& s, std::uint64_t from, std::span<Sample> out) {
  const SampleSpan span = samplesOf(s, r.settings.rate);
  const std::uint64_t to = from + out.size();
  const std::uint64_t a = std::max(span.first, from);
  const std::uint64_t b = std::min(span.end, to);
  if (a >= b) return;
  Sample* dst = out.data() + (a - from);
  const ToneTable* table = tableFor(s.hz, r.settings.rate, r.settings.waveform);
  if (!table) {
    std::memset(dst, 0, (b - a) * sizeof(Sample));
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
  for (; i < iEnd && i < steadyFrom; ++i, phase += inc) put(dst, gain * tone(phase) * envelope(i));
  if (i < steadyTo && i < iEnd) {
    const std::uint64_t stop = std::min(iEnd, steadyTo);
    phase = steadyTone(wave, phase, inc, gain, dst, stop - i);
    i = stop;
  }
  for (; i < iEnd; ++i, phase += inc) put(dst, gain * tone(phase) * envelope(length - i));
}

template <typename Sample>
void renderSoundsTo(const Renderer& r, std::span<const ScheduledSound> sounds, std::uint64_t from,
                    std::span<Sample> out) {
  std::memset(out.data(), 0, out.size_bytes());
  const std::uint64_t to = from + out.size();
  for (const auto& s : sounds) {
    if (isSilent(s.hz)) continue;
    const SampleSpan span = samplesOf(s, r.settings.rate);
    if (span.end <= from) continue;
    if (span.first >= to) break;
    renderSoundTo(r, s, from, out);
  }
}

}  // namespace

std::optional<Waveform> waveformNamed(std::string_view name) {
  if (name == "square") return Waveform::Square;
  if (name == "sine") return Waveform::Sine;
  return std::nullopt;
}

const char* waveformName(Waveform w) { return w == Waveform::Sine ? "sine" : "square"; }

Renderer makeRenderer(const RenderSettings& settings) {
  Renderer r;
  r.settings = settings;
  r.settings.rate = std::max<std::uint32_t>(settings.rate, 1);
  const double edge = std::isfinite(settings.edgeMs) ? std::max(settings.edgeMs, 0.0) : 0.0;
  r.edgeSamples = static_cast<std::uint32_t>(std::min(std::lround(edge * r.settings.rate / 1000.0), 1L << 24));
  r.rise.resize(r.edgeSamples);
  for (std::uint32_t k = 0; k < r.edgeSamples; ++k) r.rise[k] = riseAt(k, r.edgeSamples);
  (void)toneTables();  // built here, never on the audio thread
  (void)sineTable();
  return r;
}

SampleSpan samplesOf(const ScheduledSound& s, std::uint32_t rate) {
  return {sampleAt(s.start, rate), sampleAt(s.start + s.length, rate)};
}

void renderSound(const Renderer& r, const ScheduledSound& s, std::uint64_t from, std::span<float> out) {
  renderSoundTo(r, s, from, out);
}

void renderSounds(const Renderer& r, std::span<const ScheduledSound> sounds, std::uint64_t from,
                  std::span<float> out) {
  renderSoundsTo(r, sounds, from, out);
}

void renderSoundsInt16(const Renderer& r, std::span<const ScheduledSound> sounds, std::uint64_t from,
                       std::span<std::int16_t> out) {
  renderSoundsTo(r, sounds, from, out);
}

void toInt16(std::span<const float> in, std::span<std::int16_t> out) {
  const std::size_t n = std::min(in.size(), out.size());
  std::int16_t* dst = out.data();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    F4 v;
    std::memcpy(&v, in.data() + i, sizeof v);
    put4(dst, v);
  }
  for (; i < n; ++i) put(dst, in[i]);
}

}  // namespace cw
