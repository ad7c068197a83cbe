// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pending hot keys and the rules by which a step boundary takes them.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/terminal/keys.h"

namespace cw {

struct HotKeys {
  bool armed = false;
  bool f1Hold = false;             // set from an F1 taken until its start-up reaches the arming step
  bool stepSinceTake = true;       // a boundary takes at most one hot key, then waits for a step
  std::vector<HotKey> pending;     // in the order pressed, each at most once
  // For each pending hot key, how many keys had been typed into the key
  // stream before it was first pressed.
  std::vector<std::uint64_t> typedBefore;
};

// Records a pressed hot key, after `typedBefore` keys typed so far; false when
// the key stays in the key stream (not armed).
bool captureHotKey(HotKeys& h, HotKey key, std::uint64_t typedBefore = 0);
// True when a pending hot key may be taken once a step is done: any but an F1
// that is held.
bool hotKeyWaiting(const HotKeys& h);
// The hot key to take at this boundary, removed from the pending ones; with
// `typedBefore`, the keys typed before it was pressed.
std::optional<HotKey> takeHotKey(HotKeys& h, std::uint64_t* typedBefore = nullptr);

}  // namespace cw
