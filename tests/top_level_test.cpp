#include <gtest/gtest.h>

#include "support/sim_session.h"

namespace cw::test {
namespace {

TEST(StartUp, SignatureAndPausesThenMenu) {
  SimSession s;
  s.terminal.type(ticks(200), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  ASSERT_EQ(s.sound.sounds.size(), 15u);
  EXPECT_EQ(s.sound.sounds[0].hz, 880);
  EXPECT_EQ(s.sound.sounds[0].length, 165u);
  EXPECT_EQ(s.row(2), "              " "             Brenvik Amateur Radio");
}

}  // namespace
}  // namespace cw::test
