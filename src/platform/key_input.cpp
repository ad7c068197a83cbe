// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/key_input.h"

#include <algorithm>

#include "platform/abandon.h"

namespace cw {

namespace {

Abandon::Reason reasonOf(HotKey key) {
  switch (key) {
    case HotKey::F1: return Abandon::Reason::Restart;
    case HotKey::F2: return Abandon::Reason::Menu;
    case HotKey::F10: return Abandon::Reason::Quit;
  }
  return Abandon::Reason::Quit;
}

}  // namespace

bool KeyInput::read(Terminal& terminal) {
  bool f10 = false;
  incoming_.clear();
  terminal.readKeys(incoming_);
  for (auto& key : incoming_) {
    const auto hotKey = hotKeyOf(key);
    if (hotKey && captureHotKey(hot, *hotKey, keysTyped)) {
      f10 = f10 || *hotKey == HotKey::F10;
      continue;
    }
    keyStream.push_back(std::move(key));
    ++keysTyped;
  }
  return f10;
}

bool KeyInput::quitting(Terminal& terminal) const {
  return terminal.quitSignal() != 0 || std::find(hot.pending.begin(), hot.pending.end(), HotKey::F10) != hot.pending.end();
}

void KeyInput::throwOnQuitSignal(Terminal& terminal) {
  if (const int sig = terminal.quitSignal()) throw Abandon{Abandon::Reason::Signal, 128 + sig};
}

void KeyInput::takeAtBoundary(Terminal& terminal) {
  throwOnQuitSignal(terminal);
  std::uint64_t typedBefore = 0;
  if (const auto key = takeHotKey(hot, &typedBefore)) {
    // Keys typed before the hot key meant the activity it abandons (an
    // Escape typed during a QSO meant the run mode): the menu or the
    // start-up that follows must not read them. Keys typed after it stay.
    const std::uint64_t read = keysTyped - keyStream.size();
    for (std::uint64_t k = read; k < typedBefore && !keyStream.empty(); ++k) keyStream.pop_front();
    throw Abandon{reasonOf(*key)};
  }
}

void KeyInput::arm() {
  hot.armed = true;
  hot.f1Hold = false;
}

std::string KeyInput::next() {
  std::string key;
  if (!keyStream.empty()) {
    key = std::move(keyStream.front());
    keyStream.pop_front();
  }
  return key;
}

bool KeyInput::waiting(bool hotKeysWake) const {
  return !keyStream.empty() || (hotKeysWake && hotKeyWaiting(hot));
}

}  // namespace cw
