// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where real time stands in the schedule, written once for every sound system:
// the device's own position while it sounds and answers, the system's steady
// clock from there on while it rests, is away or says nothing. The schedule is
// never moved by it; it only paces the program. A device that fails, stalls or
// stops answering is let go and opened again with a backoff; its loss and
// return are each said once.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/clock/pacer.h"
#include "platform/notices.h"
#include "platform/sound/sound_backend.h"
#include "platform/sound/sound_output.h"

namespace cw {

struct PaceSettings {
  // A device that answers but sounds nothing for this long while it has sound
  // to play is taken as lost. A fresh PulseAudio stream may stall about 2 s
  // before it plays.
  std::chrono::milliseconds stallLimit{4000};
  std::chrono::milliseconds firstOpenLimit{3000};  // the start waits this long for the device
  std::chrono::milliseconds openLimit{5000};       // an open taking longer is given up and tried again
  std::chrono::milliseconds retryFirst{1000};      // the first tries to open a lost device, this far apart
  int retriesAtFirst = 30;                         // then further apart, up to:
  std::chrono::milliseconds retryLater{3000};
  // Past this much time without a device, the waits end the program (Abandon,
  // DeviceGone): a beacon's service manager then starts it again. 0: never.
  std::chrono::seconds deviceTimeout{0};
};

class PacedClock final : public Clock, public SoundOutput {
 public:
  // Opens the back end and waits for it (up to firstOpenLimit). What is wrong
  // with the device is said through `notices`.
  PacedClock(SoundBackend& backend, Pacer& pacer, Notices& notices, const PaceSettings& settings);
  PacedClock(const PacedClock&) = delete;
  PacedClock& operator=(const PacedClock&) = delete;

  // Clock
  Periods now() override;
  WriteAhead writeAhead() const override { return ahead_; }
  void waitUntil(Periods t) override;
  void waitForInput() override;
  Periods playedOut() override;
  void waitUntilPlayed(Periods t) override;
  bool hasSound() override { return !lost_; }

  // SoundOutput
  void play(const ScheduledSound& sound) override;
  void cut(Periods at) override;
  void finish(Periods at) override;

  bool hasSound() const { return !lost_; }
  std::string outputName() const { return backend_.outputName(); }
  std::uint64_t underflows() const { return backend_.underflows(); }
  // How often a device that was open was lost (a start without one is no loss).
  std::uint64_t losses() const { return losses_; }

 private:
  void update();
  void maintain(SteadyTime t, SoundBackend::Progress& pr);
  void lose(SteadyTime since, const std::string& why);
  void checkTimeout();
  void started();
  void beforeSleep();
  void handOver();
  void sleep(double seconds);
  SteadyTime serviceAt() const;  // when a lost device needs looking after next

  SoundBackend& backend_;
  Pacer& pacer_;
  Notices& notices_;
  PaceSettings settings_;
  WriteAhead ahead_;
  std::uint32_t rate_ = 48000;

  bool started_ = false;         // the schedule runs: a sound or a wait has come
  Periods now_ = 0;              // where real time stands, never back
  Periods anchorNow_ = 0;        // steady pacing goes on from here,
  SteadyTime anchorTime_{};      // from this moment
  std::uint64_t lastReach_ = 0;  // sample, as the device last said
  SteadyTime lastWord_{};        // when the device last answered while sounding
  bool following_ = false;       // the device's word paces: it sounds and answers
  bool sounding_ = false;        // the device has a stream running
  Periods heard_ = 0;
  Periods heardFrom_ = 0;        // what was heard when the device last said,
  SteadyTime heardAt_{};         // and when
  Periods scheduleEnd_ = 0;      // end of the last sound handed over
  std::vector<ScheduledSound> toPlay_;  // handed over, not yet to the back end
  SteadyTime lastLook_{};        // when the device was last asked

  bool lost_ = false;
  std::uint64_t losses_ = 0;
  bool everOpen_ = false;
  bool retry_ = true;
  SteadyTime lostSince_{};
  SteadyTime nextTry_{};
  SteadyTime openStarted_{};
  bool opening_ = false;
  int tries_ = 0;
  bool timedOut_ = false;

  std::uint64_t seenUnderflows_ = 0;
  bool dryNoticed_ = false;
  bool finished_ = false;
};

}  // namespace cw
