// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <cstdint>

namespace cw {

void pumpInput(Platform& p) {
  p.input.incoming.clear();
  p.ports.terminal.readKeys(p.input.incoming);
  for (auto& key : p.input.incoming) {
    const auto hot = hotKeyOf(key);
    if (hot && captureHotKey(p.input.hot, *hot, p.input.keysTyped)) {
      // F10 unkeys the transmitter as it is captured (and silences the
      // output below); the program ends at the next step boundary.
      if (*hot == HotKey::F10) dropKeying(p);
      continue;
    }
    p.input.keyStream.push_back(std::move(key));
    ++p.input.keysTyped;
  }
  // F10 and the signals that end the program silence it when they are
  // captured; the program itself ends at the next step boundary as ever.
  if (ending(p)) silenceNow(p);
  serviceKeying(p);
  if (p.input.watch) p.input.watch();
  showNotices(p);
  if (p.input.beat) p.input.beat();
}

void showNotices(Platform& p) {
  while (!p.ports.notices.pending.empty()) {
    const std::string line = std::move(p.ports.notices.pending.front());
    p.ports.notices.pending.pop_front();
    p.ports.terminal.notice(line);
    // Every notice is an event of the log, whoever posts it.
    if (p.input.noticed) p.input.noticed(line);
  }
}

void logNotice(Platform& p, std::string line) {
  if (p.input.noticed) p.input.noticed(line);
}

void throwOnQuitSignal(Platform& p) {
  if (const int sig = p.ports.terminal.quitSignal()) {
    throw Abandon{Abandon::Reason::Signal, 128 + sig};
  }
}

static Abandon::Reason reasonOf(HotKey key) {
  switch (key) {
    case HotKey::F1: return Abandon::Reason::Restart;
    case HotKey::F2: return Abandon::Reason::Menu;
    case HotKey::F10: return Abandon::Reason::Quit;
  }
  return Abandon::Reason::Quit;
}

void stepBoundary(Platform& p) {
  pumpInput(p);
  throwOnQuitSignal(p);
  std::uint64_t typedBefore = 0;
  if (const auto key = takeHotKey(p.input.hot, &typedBefore)) {
    // Keys typed before the hot key meant the activity it abandons (an
    // Escape typed during a QSO meant the run mode): the menu or the
    // start-up that follows must not read them. Keys typed after it stay.
    const std::uint64_t read = p.input.keysTyped - p.input.keyStream.size();
    for (std::uint64_t k = read; k < typedBefore && !p.input.keyStream.empty(); ++k) p.input.keyStream.pop_front();
    throw Abandon{reasonOf(*key)};
  }
}

void armHotKeys(Platform& p) {
  p.input.hot.armed = true;
  p.input.hot.f1Hold = false;
}

std::string pollKey(Platform& p) {
  stepBoundary(p);
  std::string key;
  if (!p.input.keyStream.empty()) {
    key = std::move(p.input.keyStream.front());
    p.input.keyStream.pop_front();
  }
  stepDone(p);
  stepBoundary(p);
  return key;
}

void waitForKey(Platform& p, bool hotKeysWake) {
  pumpInput(p);
  if (!p.input.keyStream.empty() || p.ports.terminal.quitSignal()) return;
  if (hotKeysWake && hotKeyWaiting(p.input.hot)) return;
  showScreen(p);
  settleOutputs(p);
  p.sound.schedule.idle = true;
  if (const Periods heard = nextHeardMoment(p); heard != kNever) {
    p.ports.clock.waitUntilPlayed(heard);
  } else {
    p.ports.clock.waitForInput();
  }
  p.ports.terminal.woke();
}

std::string waitAnyKey(Platform& p) {
  for (;;) {
    std::string key = pollKey(p);
    if (!key.empty()) return key;
    waitForKey(p);
  }
}

void stepDone(Platform& p) { p.input.hot.stepSinceTake = true; }

}  // namespace cw
