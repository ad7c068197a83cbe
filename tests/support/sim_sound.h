// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated sound back end and the real time the paced clock sees: the
// device sounds the schedule at its rate from the moment each stretch of sound
// begins, and can be made to fail, freeze, run dry or take its time to open.
// Sleeping only moves the simulated time on.
#include <chrono>
#include <cstdint>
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

  SteadyTime t{std::chrono::hours(1)};
  double slept = 0;                // seconds, all sleeps together
  std::vector<double> sleeps;      // each sleep's length; -1 for one without a limit
  double inputAfter = 10;          // a sleep without a limit ends this far on (a key)
};

class SimBackend final : public SoundBackend {
 public:
  explicit SimBackend(SimPacer& pacer) : pacer_(pacer) {}

  // The world
  bool available = true;           // open() succeeds
  double opensAfter = 0;           // seconds an open takes; 0: at once
  bool retryable = true;
  std::string why = "No sim device.";
  bool frozen = false;             // sounds nothing while it has sound to play
  std::uint64_t dry = 0;           // underflows reported
  void fail() { state_ = State::Lost; }

  // What the clock did
  int opens = 0, drops = 0, idles = 0, finishes = 0;
  std::vector<ScheduledSound> played;
  std::vector<Periods> cuts;

  void open() override;
  std::string problem() const override { return why; }
  bool worthRetrying() const override { return retryable; }
  std::uint32_t rate() const override { return 48000; }
  std::string outputName() const override { return "sim"; }
  Progress progress() override;
  void play(const ScheduledSound& s) override;
  void cut(Periods at) override;
  void idle() override { ++idles; }
  void drop() override;
  void finish() override { ++finishes; }
  std::uint64_t underflows() const override { return dry; }
  int wakeFd(std::uint64_t) override { return -1; }

 private:
  std::uint64_t position(SteadyTime t) const;
  SimPacer& pacer_;
  State state_ = State::Lost;
  SteadyTime readyAt_{};
  bool sounding_ = false;
  std::uint64_t segmentStart_ = 0;  // schedule sample
  SteadyTime segmentTime_{};
  std::uint64_t end_ = 0;           // schedule sample after the last one handed over
  std::uint64_t frozenAt_ = 0;
  bool wasFrozen_ = false;
};

}  // namespace cw
