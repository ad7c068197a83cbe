// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/hot_keys.h"

#include <algorithm>

namespace cw {

// Holds pressed hot keys until a step boundary takes them, the oldest takeable one first. Capture
// and take keep two parallel lists in step, the key and its typed count at the same index. A
// repeat press of a pending key is swallowed and keeps the first count.
bool captureHotKey(HotKeys& h, HotKey key, std::uint64_t typedBefore) {
  if (!h.armed) return false;
  if (std::find(h.pending.begin(), h.pending.end(), key) == h.pending.end()) {
    h.pending.push_back(key);
    h.typedBefore.push_back(typedBefore);
  }
  return true;
}

namespace {

// The first pending hot key that may be taken: an F1 waits while it is held.
auto firstTakeable(const HotKeys& h) {
  return std::find_if(h.pending.begin(), h.pending.end(),
                      [&h](HotKey k) { return k != HotKey::F1 || !h.f1Hold; });
}

}  // namespace

bool hotKeyWaiting(const HotKeys& h) { return firstTakeable(h) != h.pending.end(); }

std::optional<HotKey> takeHotKey(HotKeys& h, std::uint64_t* typedBefore) {
  // A successful take clears this flag, so the next call yields nothing until it is set again.
  if (!h.stepSinceTake) return std::nullopt;
  const auto it = firstTakeable(h);
  if (it == h.pending.end()) return std::nullopt;
  const HotKey key = *it;
  const auto at = it - h.pending.begin();
  if (typedBefore) *typedBefore = at < std::ssize(h.typedBefore) ? h.typedBefore[static_cast<std::size_t>(at)] : 0;
  h.pending.erase(it);
  if (at < std::ssize(h.typedBefore)) h.typedBefore.erase(h.typedBefore.begin() + at);
  h.stepSinceTake = false;
  return key;
}

}  // namespace cw
