// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/terminal/hot_keys.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// Follows F1, F2 and F10 from key string to effect. hotKeyOf maps a key to a hot key,
// captureHotKey queues it in pending once armed, and takeHotKey hands out one at a time, gated by
// stepSinceTake. The first tests work on a bare HotKeys value and set its flags by hand; the later
// ones run a simulated session, where a taken key leaves the blocking call as an Abandon
// exception. There armHotKeys has to run before the press, or the key stays ordinary input.
TEST(HotKeyOf, FunctionKeysWithAnyModifier) {
  struct Case {
    std::string key;
    std::optional<HotKey> hot;
  };
  const Case cases[] = {
      {fkey(1), HotKey::F1},
      {fkey(2), HotKey::F2},
      {fkey(10), HotKey::F10},
      {shiftF(1), HotKey::F1},
      {shiftF(2), HotKey::F2},
      {shiftF(10), HotKey::F10},
      {extendedKey(scan::CtrlF1), HotKey::F1},
      {extendedKey(scan::CtrlF1 + 1), HotKey::F2},
      {extendedKey(scan::CtrlF1 + 9), HotKey::F10},
      {extendedKey(scan::AltF1), HotKey::F1},
      {extendedKey(scan::AltF1 + 1), HotKey::F2},
      {extendedKey(scan::AltF1 + 9), HotKey::F10},
      {fkey(3), std::nullopt},
      {fkey(9), std::nullopt},
      {fkey(11), std::nullopt},
      {fkey(12), std::nullopt},
      {shiftF(3), std::nullopt},
      {extendedKey(scan::AltF1 + 10), std::nullopt},
      {extendedKey(scan::Up), std::nullopt},
      {std::string(1, '\x3B'), std::nullopt},      // ";" is the scan code of F1 alone
      {std::string("\x01\x3B", 2), std::nullopt},  // not an extended key
      {fkey(1) + "x", std::nullopt},
      {std::string(1, '\0'), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hotKeyOf(c.key), c.hot) << testing::PrintToString(c.key);
}

TEST(HotKeys, NotArmedTheyStayOrdinaryKeys) {
  HotKeys h;
  // False tells the caller that the key was not captured and is still to be handled as ordinary
  // input.
  EXPECT_FALSE(captureHotKey(h, HotKey::F10));
  EXPECT_TRUE(h.pending.empty());
  EXPECT_EQ(takeHotKey(h), std::nullopt);
}

TEST(HotKeys, PendingInTheOrderPressedEachOnce) {
  HotKeys h;
  h.armed = true;
  // A repeated press is still reported as captured though it adds nothing: five presses leave
  // three entries, each at the place of its first press.
  for (HotKey k : {HotKey::F2, HotKey::F10, HotKey::F2, HotKey::F1, HotKey::F10}) EXPECT_TRUE(captureHotKey(h, k));
  EXPECT_EQ(h.pending, (std::vector<HotKey>{HotKey::F2, HotKey::F10, HotKey::F1}));
}

TEST(HotKeys, OneTakenPerStepBoundary) {
  HotKeys h;
  h.armed = true;
  captureHotKey(h, HotKey::F2);
  captureHotKey(h, HotKey::F10);
  EXPECT_EQ(takeHotKey(h), HotKey::F2);
  EXPECT_EQ(takeHotKey(h), std::nullopt) << "no step was performed since";
  h.stepSinceTake = true;
  EXPECT_EQ(takeHotKey(h), HotKey::F10);
  h.stepSinceTake = true;
  EXPECT_EQ(takeHotKey(h), std::nullopt);
}

TEST(HotKeys, HeldF1StaysWhileOthersAreTaken) {
  HotKeys h;
  h.armed = true;
  h.f1Hold = true;
  captureHotKey(h, HotKey::F1);
  captureHotKey(h, HotKey::F2);
  EXPECT_TRUE(hotKeyWaiting(h));
  EXPECT_EQ(takeHotKey(h), HotKey::F2);
  h.stepSinceTake = true;
  EXPECT_FALSE(hotKeyWaiting(h)) << "a held F1 must not wake a wait for keys";
  // The step flag is set here, so it is the hold that keeps F1 back. A take that finds nothing
  // leaves the flag set, which is why F1 can be taken below without another step.
  EXPECT_EQ(takeHotKey(h), std::nullopt);
  EXPECT_EQ(h.pending, std::vector<HotKey>{HotKey::F1});
  h.f1Hold = false;
  EXPECT_TRUE(hotKeyWaiting(h));
  EXPECT_EQ(takeHotKey(h), HotKey::F1);
  EXPECT_TRUE(h.pending.empty());
  EXPECT_FALSE(hotKeyWaiting(h));
}

// A hot key pressed while playSound waits for room acts when the call returns:
// the call still hands over its sound.
TEST(HotKeys, PressedDuringASoundWaitActWhenTheCallReturns) {
  SimSession s;
  armHotKeys(s.platform);
  playSound(s.platform, 1000, 10);
  s.terminal.type(100, fkey(2));
  try {
    playSound(s.platform, 1000, 10);
    FAIL() << "the hot key was not taken";
  } catch (const Abandon& a) {
    EXPECT_EQ(a.reason, Abandon::Reason::Menu);
  }
  // 329 is the end of the wait, one period before the second sound starts; acting on the press
  // itself would have left the clock at 100.
  EXPECT_EQ(s.clock.now(), 329u);
  ASSERT_EQ(s.sound.sounds.size(), 2u);
  EXPECT_EQ(s.sound.sounds[1].start, 330u);
  EXPECT_TRUE(s.sound.cuts.empty());  // what was handed over plays out
}

TEST(HotKeys, BeforeArmingAPressGoesToTheKeyStream) {
  SimSession s;
  playSound(s.platform, 1000, 10);
  s.terminal.type(100, fkey(2));
  EXPECT_NO_THROW(playSound(s.platform, 1000, 10));
  EXPECT_EQ(pollKey(s.platform), fkey(2));
}

TEST(HotKeys, TakenAtOnceWhileWaitingForAnyKey) {
  SimSession s;
  armHotKeys(s.platform);
  s.terminal.type(500, fkey(10));
  // If the hot key were missed, this key would end the wait at 900 and FAIL would report it.
  s.terminal.type(900, key('x'));
  try {
    waitAnyKey(s.platform);
    FAIL() << "the hot key was not taken";
  } catch (const Abandon& a) {
    EXPECT_EQ(a.reason, Abandon::Reason::Quit);
  }
  EXPECT_EQ(s.clock.now(), 500u);
}

}  // namespace
}  // namespace cw::test
