// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/hot_keys.h"

#include <algorithm>

namespace cw {

bool captureHotKey(HotKeys& h, HotKey key) {
  if (!h.armed) return false;
  if (std::find(h.pending.begin(), h.pending.end(), key) == h.pending.end()) h.pending.push_back(key);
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

std::optional<HotKey> takeHotKey(HotKeys& h) {
  if (!h.stepSinceTake) return std::nullopt;
  const auto it = firstTakeable(h);
  if (it == h.pending.end()) return std::nullopt;
  const HotKey key = *it;
  h.pending.erase(it);
  h.stepSinceTake = false;
  return key;
}

}  // namespace cw
