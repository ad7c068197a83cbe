// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed timeline of "PARIS" at PC Timing 50 and speed value 9 (unit 6),
// printed in ticks asked and sound periods played, then the cost of keying the
// speed-test text on the simulated machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "keyer/keyer.h"
#include "keyer/morse_table.h"
#include "station/station.h"
#include "support/sim.h"

namespace {

// Keys Morse text on a simulated station and compares the ticks asked with the sound periods
// played, then benchmarks the keying. main prints the timeline first and runs the benchmark
// afterwards. The members of SimStation stand in build order, since terminal, platform and station
// are constructed from earlier ones. keyAndMeasure keys a text and totals the sounds that the
// station's timeline gained.
struct SimStation {
  SimStation() {
    platform.sound.addOutput(sound);
    cw::setDefaults(st.settings);
  }
  cw::SimClock clock;
  cw::SimTerminal terminal{clock};
  cw::SoundTimeline sound;
  cw::MemoryFiles files;
  cw::Notices notices;
  cw::Platform platform{clock, clock, terminal, files, notices};
  cw::Station st{platform};
};

// What a character asks of the generator, in ticks, at the given unit.
double askedTicks(unsigned char c, double unit) {
  // Every character costs 0.75 unit on top of its elements, and one without a pattern costs only
  // that. P, dot dash dash dot, gives 0.75 + 1 + 2 + 2 + 1 = 6.75 units, or 40.5 ticks at unit 6.
  double ticks = 0.75 * unit;
  if (const auto pattern = cw::morsePattern(c)) {
    for (char e : *pattern) ticks += (e == '-' ? 1.5 : 0.5) * unit + 0.5 * unit;
  }
  return ticks;
}

struct Span {
  double asked = 0;          // ticks handed to playSound
  cw::Periods played = 0;    // periods the generator sounds for
  cw::Periods tone = 0;      // of them with an audible tone
};

Span keyAndMeasure(SimStation& s, std::string_view text, std::int16_t speed) {
  // The sound list grows across calls on one station, so counting starts at its present end and
  // leaves out earlier characters.
  const std::size_t first = s.sound.sounds.size();
  cw::keyText(s.st, text, speed);
  Span span;
  for (unsigned char c : text) span.asked += askedTicks(c, s.st.unit);
  for (std::size_t i = first; i < s.sound.sounds.size(); ++i) {
    const auto& snd = s.sound.sounds[i];
    span.played += snd.length;
    if (!cw::isSilent(snd.hz)) span.tone += snd.length;
  }
  return span;
}

void printTimeline() {
  SimStation s;
  const std::int16_t speed = s.st.settings.speedSlow;
  std::printf("PC Timing %d, speed value %d, unit %d ticks\n", s.st.settings.pcTiming, speed,
              cw::keyingUnit(s.st.settings.pcTiming, speed));
  std::printf("%-6s %-8s %12s %12s %14s %14s\n", "char", "pattern", "asked units", "asked ticks", "played periods",
              "played ticks");
  Span word;
  for (char c : std::string_view("PARIS ")) {
    const Span span = keyAndMeasure(s, std::string_view(&c, 1), speed);
    const auto pattern = cw::morsePattern(static_cast<unsigned char>(c));
    std::printf("%-6s %-8s %12.2f %12.2f %14llu %14.3f\n", c == ' ' ? "blank" : std::string(1, c).c_str(),
                pattern ? std::string(*pattern).c_str() : "", span.asked / s.st.unit, span.asked,
                static_cast<unsigned long long>(span.played), span.played / 32.0);
    // The blank gets its own row but stays out of the word total, so PARIS asks 21.75 units, 130.5
    // ticks at unit 6.
    if (c != ' ') {
      word.asked += span.asked;
      word.played += span.played;
      word.tone += span.tone;
    }
  }
  const double unit = s.st.unit;
  // The ratio compares both sides in periods, 32 to the tick: 130.5 ticks asked are 4176 periods.
  std::printf("PARIS         asked %.2f units = %.2f ticks; played %llu periods = %.3f ticks (x%.5f, 33/32 = %.5f)\n",
              word.asked / unit, word.asked, static_cast<unsigned long long>(word.played), word.played / 32.0,
              word.played / (word.asked * 32.0), 33.0 / 32.0);
  std::printf("PARIS tone    %llu periods = %.3f ticks, silence %llu periods\n",
              static_cast<unsigned long long>(word.tone), word.tone / 32.0,
              static_cast<unsigned long long>(word.played - word.tone));

  // A second station, so the letters keyed above touch neither its clock nor its sound list.
  SimStation t;
  const cw::Periods start = t.clock.now();
  const Span test = keyAndMeasure(t, "PARIS PARIS PARIS PARIS PARIS", speed);
  cw::Periods lastToneEnd = 0;
  for (const auto& snd : t.sound.sounds) {
    // Overwritten by each audible sound, so the last one in the list decides and trailing silence
    // is ignored.
    if (!cw::isSilent(snd.hz)) lastToneEnd = snd.start + snd.length;
  }
  std::printf("speed test    asked %.2f units = %.2f ticks; played %llu periods = %.3f ticks = %.2f s\n",
              test.asked / unit, test.asked, static_cast<unsigned long long>(test.played), test.played / 32.0,
              static_cast<double>(test.played) * cw::kPeriodSeconds);
  std::printf("speed test    keyText returned at period %llu, last tone ended at %llu, all sound at %llu\n",
              static_cast<unsigned long long>(t.clock.now() - start),
              static_cast<unsigned long long>(lastToneEnd - start),
              static_cast<unsigned long long>(t.sound.sounds.back().start + t.sound.sounds.back().length - start));
  std::fflush(stdout);
}

void BM_KeySpeedTestText(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the timed loop, so each iteration starts with an empty timeline and the
    // measured time includes constructing the station.
    SimStation s;
    cw::keyText(s.st, "PARIS PARIS PARIS PARIS PARIS", s.st.settings.speedSlow);
    benchmark::DoNotOptimize(s.sound.sounds.size());
  }
}
BENCHMARK(BM_KeySpeedTestText);

}  // namespace

int main(int argc, char** argv) {
  printTimeline();
  benchmark::Initialize(&argc, argv);
  // Initialize takes the flags it knows out of argv, so an argument still left is unknown and ends
  // the program with 1, after the timeline was printed.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
