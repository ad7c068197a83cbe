// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The front of the outputs: every sound of the schedule reaches the device and
// any recording through it, alike, with the stretches the PTT mutes (the
// transmit-time limit's rests and the leads after them, the control
// operator's switch) made silent. The schedule itself never changes for it.
#include <vector>

#include "platform/ptt_schedule.h"
#include "platform/sound/sound_output.h"

namespace cw {

class Muting final : public SoundOutput {
 public:
  Muting(const PttSchedule& ptt, const std::vector<SoundOutput*>& outputs) : ptt_(ptt), outputs_(outputs) {}
  Muting(const Muting&) = delete;
  Muting& operator=(const Muting&) = delete;

  void play(const ScheduledSound& sound) override;
  void cut(Periods at) override;
  void settle(Periods at) override;
  void finish(Periods at) override;

  // The end of the last sound handed over that is heard: no tone, a muted
  // one or one cut before it started is not.
  Periods heardEnd() const { return heardEnd_; }

 private:
  void hand(const ScheduledSound& sound);
  const PttSchedule& ptt_;
  const std::vector<SoundOutput*>& outputs_;
  Periods heardEnd_ = 0;
};

}  // namespace cw
