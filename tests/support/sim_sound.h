// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated sound back end and the real time the paced clock sees: the
// device sounds the schedule at its rate from the moment each stretch of sound
// begins, and can be made to fail, freeze, stop answering, run dry or take its
// time to open. Sleeping only moves the simulated time on, by as much as was
// asked or, when a test says so, by more: a process woken up late.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/sound/paced_clock.h"
#include "platform/sound/sound_backend.h"

namespace cw {

class SimPacer final : public Pacer {
 public:
  SteadyTime now() override { return t; }
  void sleep(const timespec* timeout, int fd) override;
  double seconds() const { return std::chrono::duration<double>(t - SteadyTime{}).count(); }
  void pass(double s) { t += std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(s)); }
  // Every sleep with a limit lasts up to this much longer, drawn at random
  // from `seed`: the wake-ups of a busy machine.
  void wakeLate(double upTo, unsigned seed) {
    lateUpTo = upTo;
    random.seed(seed);
  }

  SteadyTime t{std::chrono::hours(1)};
  double slept = 0;                // seconds, all sleeps together
  std::vector<double> sleeps;      // each sleep's length; -1 for one without a limit
  double inputAfter = 10;          // a sleep without a limit ends this far on (a key)
  double lateUpTo = 0;
  std::mt19937 random;
};

class SimBackend final : public SoundBackend {
 public:
  explicit SimBackend(SimPacer& pacer) : pacer_(pacer) {}

  // The world
  bool available = true;           // open() succeeds
  double opensAfter = 0;           // seconds an open takes; 0: at once
  bool retryable = true;
  std::string why = "No sim device.";
  bool frozen = false;             // answers, but sounds nothing; goes on from there when thawed
  bool silent = false;             // says nothing at all: a server stopped with SIGSTOP
  std::uint64_t dry = 0;           // underflows reported
  WriteAhead ahead{};              // what it asks of the schedule
  // With rests: idle() lets the stream rest once it has sounded what it was
  // handed, and the next sound starts it again this many seconds after its
  // handover (silence sounding first, as a sink that takes its latency).
  bool rests = false;
  double startsAfter = 0;
  double latency = 0;              // seconds what is heard lags what it may take next
  // The latency grows up to this where the program sleeps (sleepsUntil),
  // never past the moment it sleeps until.
  double grows = 0;

  void fail() { state_ = State::Lost; }

  // What the clock did
  int opens = 0, drops = 0, idles = 0, finishes = 0, flushes = 0;
  std::vector<std::uint64_t> realigns;  // the samples it was set to
  std::vector<ScheduledSound> played;
  std::vector<Periods> cuts;
  std::vector<std::uint64_t> sleptUntil;

  void open() override;
  std::string problem() const override { return why; }
  bool worthRetrying() const override { return retryable; }
  std::uint32_t rate() const override { return 48000; }
  std::string outputName() const override { return "sim"; }
  Progress progress() override;
  WriteAhead writeAhead() const override { return ahead; }
  void play(std::span<const ScheduledSound> sounds) override;
  void cut(Periods at) override;
  void flush() override { ++flushes; }
  void sleepsUntil(std::uint64_t sample) override;
  void realign(std::uint64_t sample) override;
  void idle() override;
  void drop() override;
  void finish() override { ++finishes; }
  std::uint64_t underflows() const override { return dry; }
  int wakeFd() override { return -1; }

 private:
  std::uint64_t position(SteadyTime t) const;
  std::uint64_t end_ = 0;  // schedule sample after the last one handed over
  SimPacer& pacer_;
  State state_ = State::Lost;
  SteadyTime readyAt_{};
  bool sounding_ = false;
  std::uint64_t segmentStart_ = 0;  // schedule sample
  SteadyTime segmentTime_{};
  std::uint64_t frozenAt_ = 0;
  SteadyTime stillSince_{};
  SteadyTime quietSince_{};
  bool wasFrozen_ = false;
  bool wasSilent_ = false;
};

}  // namespace cw
