// SPDX-License-Identifier: GPL-3.0-or-later
// Render speed as a multiple of real time ("x_realtime": seconds of sound per
// second of one core), for the sound device's small buffers and the recorder's
// large ones, over the station's two kinds of content.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/sound/renderer.h"
#include "platform/sound/sound_recorder.h"
#include "platform/sound/tone_queue.h"

namespace {

using namespace cw;

constexpr std::uint32_t kRate = 48000;

// Morse at 1000 Hz: unit 2 ticks, dots and dashes with their gaps, words apart.
std::vector<ScheduledSound> morse(Periods total) {
  std::vector<ScheduledSound> s;
  const std::uint32_t unit = soundLength(2.0f);
  std::uint32_t seed = 7;
  for (Periods t = 0; t < total;) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t on = (seed >> 16) % 2 ? unit : 3 * unit;
    s.push_back({t, on, 1000});
    t += on;
    const std::uint32_t off = (seed >> 20) % 8 == 0 ? 7 * unit : unit;
    s.push_back({t, off, silenceHz});
    t += off;
  }
  return s;
}

// Band noise: bursts of 1 to 4 ticks at 37 to 4000 Hz, a third of them silent.
std::vector<ScheduledSound> noise(Periods total) {
  std::vector<ScheduledSound> s;
  std::uint32_t seed = 11;
  for (Periods t = 0; t < total;) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t len = soundLength(1.0f + float((seed >> 8) % 4));
    const auto hz = static_cast<std::int16_t>((seed >> 12) % 3 == 0 ? silenceHz : 37 + (seed >> 16) % 3964);
    s.push_back({t, len, hz});
    t += len;
  }
  return s;
}

void renderAll(benchmark::State& state, const std::vector<ScheduledSound>& sounds, std::size_t chunk) {
  const Renderer r = makeRenderer({kRate, 2.0, 0.5});
  const std::uint64_t total = sampleAt(sounds.back().start + sounds.back().length, kRate);
  std::vector<float> buf(chunk);
  for (auto _ : state) {
    std::size_t first = 0;  // the sounds not yet over, as the device keeps them
    for (std::uint64_t at = 0; at < total; at += chunk) {
      while (first < sounds.size() && samplesOf(sounds[first], kRate).end <= at) ++first;
      std::size_t last = first;
      while (last < sounds.size() && samplesOf(sounds[last], kRate).first < at + chunk) ++last;
      renderSounds(r, std::span<const ScheduledSound>(sounds.data() + first, last - first), at, buf);
      benchmark::DoNotOptimize(buf.data());
    }
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(total) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

const Periods kMinute = periodAtOrAfter(60 * kRate, kRate);

void BM_MorseDeviceBuffers(benchmark::State& state) { renderAll(state, morse(kMinute), 256); }
void BM_MorseRecorderBuffers(benchmark::State& state) { renderAll(state, morse(kMinute), 16384); }
void BM_NoiseDeviceBuffers(benchmark::State& state) { renderAll(state, noise(kMinute), 256); }
void BM_NoiseRecorderBuffers(benchmark::State& state) { renderAll(state, noise(kMinute), 16384); }
BENCHMARK(BM_MorseDeviceBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MorseRecorderBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseDeviceBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseRecorderBuffers)->Unit(benchmark::kMillisecond);

// The whole recorder: rendering, 16-bit conversion and libsndfile's WAV writing.
void BM_RecordWav(benchmark::State& state) {
  const auto sounds = noise(kMinute);
  char path[] = "/tmp/cwstation-bench-XXXXXX.wav";
  const int fd = ::mkstemps(path, 4);
  if (fd >= 0) ::close(fd);
  for (auto _ : state) {
    SoundRecorder rec(path, kRate, 2.0, 0.5);
    for (const auto& s : sounds) rec.play(s);
    rec.finish(sounds.back().start + sounds.back().length);
  }
  std::remove(path);
  state.counters["x_realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
