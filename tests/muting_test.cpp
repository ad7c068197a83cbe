// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "platform/muting.h"
#include "support/sim.h"

namespace cw::test {
namespace {

// Plays sounds through Muting into two timelines and compares what arrives there. The PTT schedule
// decides which stretches are muted, so it is set up before the sound is played; a tone is then
// split at their edges, and the muted pieces go out as silence of the same length. The end of what
// is heard follows the last audible piece, and a cut can bring it forward.
constexpr std::int16_t kHz = 800;

struct Piece {
  Periods start;
  std::uint32_t length;
  bool heard;
};

struct Case {
  const char* what;
  bool transmitter;
  PttTimes times;
  // kNever leaves out the call: no inhibition at all, or one that is not released.
  Periods inhibitFrom, releasedAt;
  ScheduledSound sound;
  std::vector<Piece> pieces;
  Periods heardEnd;
};

TEST(Muting, MutedStretchesReachEveryOutputSilentAndTheRestWhole) {
  const PttTimes none{};
  // A tone from 0 to 300 is heard to 100, rests to 150 and waits out the lead to 160. The limit
  // counts from the end of the rest, lead included, so the next rest starts at 150 + 100 = 250.
  PttTimes limited{};
  limited.lead = 10;
  limited.limit = 100;
  limited.rest = 50;
  // After a release at 120 the tone returns at 130 with a transmitter, and at 120 without one.
  PttTimes lead{};
  lead.lead = 10;
  const Case cases[] = {
      {"nothing muted", false, none, kNever, kNever, {0, 300, kHz}, {{0, 300, true}}, 300},
      {"the limit's rests and the lead after them", true, limited, kNever, kNever, {0, 300, kHz},
       {{0, 100, true}, {100, 60, false}, {160, 90, true}, {250, 50, false}}, 250},
      {"the switch from its throw to a lead after the release", true, lead, 50, 120, {0, 200, kHz},
       {{0, 50, true}, {50, 80, false}, {130, 70, true}}, 200},
      {"the switch without a transmitter: no lead to wait for", false, lead, 50, 120, {0, 200, kHz},
       {{0, 50, true}, {50, 70, false}, {120, 80, true}}, 200},
      {"still inhibited", false, lead, 50, kNever, {100, 50, kHz}, {{100, 50, false}}, 0},
      {"a silence passes whole", true, limited, 0, kNever, {0, 300, silenceHz}, {{0, 300, false}}, 0},
  };
  for (const auto& c : cases) {
    SimClock clock;
    SimTransmitter line(clock);
    Notices notices;
    PttSchedule k(notices);
    if (c.transmitter) {
      k.attach(line, c.times, 1);
      k.begin(0);
    }
    if (c.inhibitFrom != kNever) k.inhibit(c.inhibitFrom);
    if (c.releasedAt != kNever) k.release(c.releasedAt);
    SoundTimeline device, recording;
    std::vector<SoundOutput*> outputs{&device, &recording};
    Muting muting(k, outputs);
    muting.play(c.sound);
    // Stops here on a wrong count, because the loop indexes the sounds by expected piece.
    ASSERT_EQ(device.sounds.size(), c.pieces.size()) << c.what;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const auto& got = device.sounds[i];
      EXPECT_EQ(got.start, c.pieces[i].start) << c.what << " piece " << i;
      EXPECT_EQ(got.length, c.pieces[i].length) << c.what << " piece " << i;
      EXPECT_EQ(!isSilent(got.hz), c.pieces[i].heard) << c.what << " piece " << i;
      if (c.pieces[i].heard) {
        EXPECT_EQ(got.hz, c.sound.hz) << c.what;
      }
    }
    ASSERT_EQ(recording.sounds.size(), device.sounds.size()) << c.what;
    EXPECT_EQ(muting.heardEnd(), c.heardEnd) << c.what;
  }
}

TEST(Muting, ACutReachesEveryOutputAndEndsWhatIsHeardThere) {
  Notices notices;
  PttSchedule k(notices);
  SoundTimeline device, recording;
  std::vector<SoundOutput*> outputs{&device, &recording};
  Muting muting(k, outputs);
  muting.play({0, 100, kHz});
  muting.play({100, 100, silenceHz});
  EXPECT_EQ(muting.heardEnd(), 100);
  muting.cut(150);  // in the silence: the tone stays heard to its end
  EXPECT_EQ(muting.heardEnd(), 100);
  muting.cut(40);
  EXPECT_EQ(muting.heardEnd(), 40);
  for (const SoundTimeline* out : {&device, &recording}) {
    // The cut at 40 shortens the tone and removes the silence queued from 100 on, so one sound is
    // left.
    ASSERT_EQ(out->sounds.size(), 1u);
    EXPECT_EQ(out->sounds[0].length, 40u);
  }
  muting.finish(40);
  EXPECT_TRUE(device.finished && recording.finished);
}

}  // namespace
}  // namespace cw::test
