#include "platform/terminal/hot_keys.h"

#include <algorithm>

namespace cw {

bool captureHotKey(HotKeys& h, HotKey key) {
  if (!h.armed) return false;
  if (std::find(h.pending.begin(), h.pending.end(), key) == h.pending.end()) h.pending.push_back(key);
  return true;
}

std::optional<HotKey> takeHotKey(HotKeys& h) {
  if (!h.stepSinceTake) return std::nullopt;
  for (auto it = h.pending.begin(); it != h.pending.end(); ++it) {
    if (*it == HotKey::F1 && h.f1Hold) continue;
    const HotKey key = *it;
    h.pending.erase(it);
    h.stepSinceTake = false;
    return key;
  }
  return std::nullopt;
}

}  // namespace cw
