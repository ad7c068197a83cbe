// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal/cp437.h"

namespace cw {

void pumpInput(Platform& p) {
  p.incoming.clear();
  p.terminal.readKeys(p.incoming);
  for (auto& key : p.incoming) {
    const auto hot = hotKeyOf(key);
    if (hot && captureHotKey(p.hot, *hot)) {
      // F10 unkeys the transmitter as it is captured (and silences the
      // output below); the program ends at the next step boundary.
      if (*hot == HotKey::F10) dropKeying(p);
      continue;
    }
    p.keyStream.push_back(std::move(key));
  }
  // F10 and the signals that end the program silence it when they are
  // captured; the program itself ends at the next step boundary as ever.
  if (ending(p)) silenceNow(p);
  serviceKeying(p);
  showNotices(p);
  if (p.beat) p.beat();
}

Periods cutMoment(Platform& p) { return std::min(p.clock.now(), p.clock.earliestStart()); }

bool ending(Platform& p) {
  return p.terminal.quitSignal() != 0 ||
         std::find(p.hot.pending.begin(), p.hot.pending.end(), HotKey::F10) != p.hot.pending.end();
}

void silenceNow(Platform& p) {
  if (p.silenced) return;
  // As early as the device can still take the cut: a device whose clock runs
  // ahead of what it sounds falls silent where it stands, not a buffer later.
  const Periods now = cutMoment(p);
  stopAll(p.tone, now);
  for (auto* out : p.outputs) out->cut(now);
  keyingCut(p, now);
  p.silenced = true;
}

void showNotices(Platform& p) {
  while (!p.notices.pending.empty()) {
    const std::string line = std::move(p.notices.pending.front());
    p.notices.pending.pop_front();
    p.terminal.notice(line);
    // Every notice is an event of the log, whoever posts it.
    if (p.logRecord) p.logRecord({"NOTICE", line, false});
  }
}

void throwOnQuitSignal(Platform& p) {
  if (const int sig = p.terminal.quitSignal()) {
    throw Abandon{Abandon::Reason::Signal, HotKey::F10, 128 + sig};
  }
}

void stepBoundary(Platform& p) {
  pumpInput(p);
  throwOnQuitSignal(p);
  if (const auto key = takeHotKey(p.hot)) throw Abandon{Abandon::Reason::HotKey, *key, 0};
}

void armHotKeys(Platform& p) {
  p.hot.armed = true;
  p.hot.f1Hold = false;
}

void showScreen(Platform& p) {
  if (p.statusLine) p.terminal.status(p.statusLine());
  if (!p.screen.dirty) return;
  p.terminal.show(p.screen);
  p.screen.dirty = false;
}

// Sleeps until the clock reaches `moment` or, when that comes first, until the
// output reaches the next moment of the keying.
static void waitForMoment(Platform& p, Periods now, Periods moment) {
  const Periods keying = nextKeyingMoment(p);
  if (keying != kNever) {
    const Periods heard = p.clock.playedOut();
    if (keying <= heard || keying - heard < moment - now) {
      p.clock.waitUntilPlayed(keying);
      return;
    }
  }
  p.clock.waitUntil(moment);
}

void playSound(Platform& p, std::int16_t hz, float ticks) {
  stepBoundary(p);
  if (ticks == 0.0f) {
    // A keying lead just queued is not cut: the first sound after it keeps its lead.
    // The schedule's own stop, at now: what was queued before it still sounds.
    const Periods now = std::max(p.clock.now(), p.ptt.leadEnd);
    stopAll(p.tone, now);
    for (auto* out : p.outputs) out->cut(now);
    keyingCut(p, now);
    stepDone(p);
    stepBoundary(p);
    return;
  }
  const std::uint32_t length = soundLength(ticks);
  if (length == 0) {
    stepDone(p);
    stepBoundary(p);
    return;
  }
  checkFrequency(hz);
  Periods now = p.clock.now();
  const Periods moment = queueMoment(p.tone, now);
  if (moment > now) {
    showScreen(p);
    while ((now = p.clock.now()) < moment && !p.silenced) {
      waitForMoment(p, now, moment);
      pumpInput(p);
      throwOnQuitSignal(p);
    }
  }
  // Silenced by F10 while waiting: the program ends at the boundary below.
  if (!ending(p)) {
    const ScheduledSound s = enqueue(p.tone, std::min(now, p.clock.earliestStart()), length, hz);
    handOverSound(p, s);
    p.silenced = false;
  }
  stepDone(p);
  stepBoundary(p);
}

std::optional<std::string> readFileInSteps(Platform& p, const std::string& name,
                                           std::optional<std::string> (*read)(ByteReader&)) {
  stepBoundary(p);
  const auto in = p.files.openRead(name);
  stepDone(p);
  if (!in) return std::nullopt;
  stepBoundary(p);
  auto text = read(*in);
  stepDone(p);
  return text;
}

std::string timeTextOf(std::int64_t hundredths) {
  std::int64_t seconds = (hundredths % kHundredthsPerDay + 50) / 100;  // 50 and above round up
  seconds %= 24 * 60 * 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

std::string timeText(Platform& p) { return timeTextOf(p.timeOfDay.hundredthsOfDay()); }

template <typename F>
static void screenStep(Platform& p, F&& f) {
  stepBoundary(p);
  f(p.screen);
  stepDone(p);
  stepBoundary(p);
}

void clearScreen(Platform& p) {
  screenStep(p, [](Screen& s) { clearScreen(s); });
}
void moveCursor(Platform& p, int row, int column) {
  screenStep(p, [&](Screen& s) { moveCursor(s, row, column); });
}
static void transcribe(Platform& p, std::string_view text, bool lineEnd) {
  if (!p.transcribing || !p.transcriptLine) return;
  p.transcriptPending += text;
  if (!lineEnd) return;
  p.transcriptLine(p.transcriptPending);
  p.transcriptPending.clear();
}

void printText(Platform& p, std::string_view text, bool lineEnd) {
  screenStep(p, [&](Screen& s) {
    printText(s, text, lineEnd);
    if (p.transmissionText) *p.transmissionText += text;
    transcribe(p, text, lineEnd);
  });
}

void flushTranscript(Platform& p) {
  if (p.transcriptPending.empty()) return;
  if (p.transcriptLine) p.transcriptLine(p.transcriptPending);
  p.transcriptPending.clear();
}

TranscriptScope::TranscriptScope(Platform& p) : io(p) {
  io.transcriptPending.clear();
  io.transcribing = true;
}

TranscriptScope::~TranscriptScope() {
  io.transcribing = false;
  // Runs while a hot key or a signal unwinds: a line that cannot be handed over
  // now is lost rather than ending the program.
  try {
    flushTranscript(io);
  } catch (...) {
    io.transcriptPending.clear();
  }
}
TransmissionScope::TransmissionScope(Platform& p, std::string kind) : io_(p), kind_(std::move(kind)) {}

TransmissionScope::~TransmissionScope() {
  if (io_.transmissionText == &text_) io_.transmissionText = nullptr;
  if (handedOver_) return;
  // Runs while an Abandon unwinds: a record that cannot be handed over now is
  // lost rather than ending the program.
  try {
    handOver(true);
  } catch (...) {
  }
}

void TransmissionScope::keying(bool on) { io_.transmissionText = on ? &text_ : nullptr; }

void TransmissionScope::done() {
  if (io_.transmissionText == &text_) io_.transmissionText = nullptr;
  if (!handedOver_) handOver(false);
}

void TransmissionScope::handOver(bool cut) {
  handedOver_ = true;
  if (io_.logRecord) io_.logRecord({kind_, utf8OfCp437(text_), cut});
}

void printNumber(Platform& p, std::int16_t value, bool lineEnd) {
  screenStep(p, [&](Screen& s) { printText(s, numberText(value), lineEnd); });
}

std::string pollKey(Platform& p) {
  stepBoundary(p);
  std::string key;
  if (!p.keyStream.empty()) {
    key = std::move(p.keyStream.front());
    p.keyStream.pop_front();
  }
  stepDone(p);
  stepBoundary(p);
  return key;
}

void waitForKey(Platform& p, bool hotKeysWake) {
  pumpInput(p);
  if (!p.keyStream.empty() || p.terminal.quitSignal()) return;
  if (hotKeysWake && hotKeyWaiting(p.hot)) return;
  showScreen(p);
  if (const Periods keying = nextKeyingMoment(p); keying != kNever) {
    p.clock.waitUntilPlayed(keying);
  } else {
    p.clock.waitForInput();
  }
}

std::string waitAnyKey(Platform& p) {
  for (;;) {
    std::string key = pollKey(p);
    if (!key.empty()) return key;
    waitForKey(p);
  }
}

}  // namespace cw
