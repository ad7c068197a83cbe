// SPDX-License-Identifier: GPL-3.0-or-later
// One hour of station time in the run mode on the simulated clock, with the
// practice files shipped in data/: how fast the station itself runs (noise
// draws, keying, screen, queue), and with the WAV recorder fed as well.
// "x_realtime" is station seconds per second of wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "console/activities.h"
#include "platform/files/disk_files.h"
#include "support/sim.h"
#include "platform/sound/sound_recorder.h"

namespace {

using namespace cw;

constexpr double kHourSeconds = 3600.0;

struct HourCounts {
  int lines = 0;
  std::uint64_t sounds = 0;
};

// Counts what the station hands to the generator.
struct SoundCounter final : SoundOutput {
  void play(const ScheduledSound&) override { ++sounds; }
  void cut(Periods) override {}
  void finish(Periods) override {}
  std::uint64_t sounds = 0;
};

HourCounts runHour(SoundOutput* recording) {
  SimClock clock;
  SimTerminal terminal(clock);
  DiskFiles files(CWSTATION_SOURCE_DATA_DIR);
  Notices notices;
  Platform platform(clock, clock, terminal, files, notices);
  SoundCounter counter;
  platform.sound.addOutput(counter);
  if (recording) platform.sound.addOutput(*recording);
  HourCounts counts;
  Station st(platform);
  st.records.transcriptLine = [&counts](std::string_view) { ++counts.lines; };
  setDefaults(st.settings);
  st.run.idText = "DE LA1BRK BEACON";
  armHotKeys(platform);
  clock.setLimit(static_cast<Periods>(std::llround(kHourSeconds / kPeriodSeconds)));
  try {
    startRunMode(st);
  } catch (const Abandon&) {
    // the hour is over
  }
  if (recording) recording->finish(clock.now());
  counts.sounds = counter.sounds;
  return counts;
}

void report(benchmark::State& state, const HourCounts& c) {
  state.counters["x_realtime"] = benchmark::Counter(kHourSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sounds"] = double(c.sounds);
  state.counters["lines"] = c.lines;
}

void BM_RunModeHour(benchmark::State& state) {
  HourCounts c;
  for (auto _ : state) c = runHour(nullptr);
  report(state, c);
}

void BM_RunModeHourRecordedToWav(benchmark::State& state) {
  char path[] = "/tmp/cwstation-hour-XXXXXX.wav";
  const int fd = mkstemps(path, 4);
  if (fd >= 0) close(fd);
  HourCounts c;
  for (auto _ : state) {
    SoundRecorder wav(path);
    c = runHour(&wav);
    benchmark::DoNotOptimize(wav.samplesWritten());
  }
  std::remove(path);
  report(state, c);
}

BENCHMARK(BM_RunModeHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunModeHourRecordedToWav)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
