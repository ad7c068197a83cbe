// SPDX-License-Identifier: GPL-3.0-or-later
// A device that takes sounds a large buffer at a time wakes the program a
// buffer early in schedule terms; the sounds must still follow each other
// without a gap.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/sim.h"

namespace cw {
namespace {

// Advances in whole buffers; reports now() one buffer past what it has taken.
class BufferedClock final : public Clock {
 public:
  explicit BufferedClock(Periods buffer) : buffer_(buffer) {}
  Periods now() override { return taken_ + buffer_; }
  Periods earliestStart() override { return taken_; }
  void waitUntil(Periods) override { taken_ += buffer_; }
  void waitForInput() override { taken_ += buffer_; }

 private:
  Periods buffer_;
  Periods taken_ = 0;
};

TEST(BufferedClock, SoundsHandedOverInTheLastPeriodFollowWithoutGap) {
  for (Periods buffer : {Periods{1}, Periods{7}, Periods{25}, Periods{100}}) {
    BufferedClock clock(buffer);
    SimClock unused;
    SimTerminal terminal(unused);
    MemoryFiles files;
    Notices notices;
    Platform io(clock, unused, terminal, files, notices);
    SoundTimeline sound;
    io.outputs.push_back(&sound);
    for (int i = 0; i < 6; ++i) playSound(io, static_cast<std::int16_t>(400 + 100 * i), 5);
    ASSERT_EQ(sound.sounds.size(), 6u);
    for (std::size_t i = 1; i < sound.sounds.size(); ++i) {
      const auto& before = sound.sounds[i - 1];
      EXPECT_EQ(sound.sounds[i].start, before.start + before.length) << "buffer " << buffer << ", sound " << i;
    }
  }
}

}  // namespace
}  // namespace cw
