// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/terminal/cp437.h"

namespace cw {

void pumpInput(Platform& p) {
  p.incoming.clear();
  p.terminal.readKeys(p.incoming);
  for (auto& key : p.incoming) {
    const auto hot = hotKeyOf(key);
    if (hot && captureHotKey(p.hot, *hot, p.keysTyped)) {
      // F10 unkeys the transmitter as it is captured (and silences the
      // output below); the program ends at the next step boundary.
      if (*hot == HotKey::F10) dropKeying(p);
      continue;
    }
    p.keyStream.push_back(std::move(key));
    ++p.keysTyped;
  }
  // F10 and the signals that end the program silence it when they are
  // captured; the program itself ends at the next step boundary as ever.
  if (ending(p)) silenceNow(p);
  serviceKeying(p);
  showNotices(p);
  if (p.beat) p.beat();
}

Periods cutMoment(Platform& p) { return p.clock.playedOut(); }

bool ending(Platform& p) {
  return p.terminal.quitSignal() != 0 ||
         std::find(p.hot.pending.begin(), p.hot.pending.end(), HotKey::F10) != p.hot.pending.end();
}

// Every output and the keying stop at `at`; the queue with them.
static void cutAll(Platform& p, Periods at) {
  stopAll(p.tone, at);
  for (auto* out : p.outputs) out->cut(at);
  keyingCut(p, at);
}

void stopSound(Platform& p) {
  // A keying lead just queued is not cut: the first sound after it keeps its lead.
  cutAll(p, std::max(p.schedule.now, p.ptt.leadEnd));
}

void silenceNow(Platform& p) {
  if (p.silenced) return;
  // What is heard now: the device lets go of what it holds past it (a stream
  // that ends drains nothing), and the recording ends there as well.
  cutAll(p, cutMoment(p));
  p.silenced = true;
}

double secondsAhead(Platform& p) {
  const Periods heard = p.clock.playedOut();
  return p.schedule.now > heard ? double(p.schedule.now - heard) * kPeriodSeconds : 0.0;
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

void logNotice(Platform& p, std::string line) {
  if (p.logRecord) p.logRecord({"NOTICE", std::move(line), false});
}

void throwOnQuitSignal(Platform& p) {
  if (const int sig = p.terminal.quitSignal()) {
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
  if (const auto key = takeHotKey(p.hot, &typedBefore)) {
    // Keys typed before the hot key meant the activity it abandons (an
    // Escape typed during a QSO meant the run mode): the menu or the
    // start-up that follows must not read them. Keys typed after it stay.
    const std::uint64_t read = p.keysTyped - p.keyStream.size();
    for (std::uint64_t k = read; k < typedBefore && !p.keyStream.empty(); ++k) p.keyStream.pop_front();
    throw Abandon{reasonOf(*key)};
  }
}

void armHotKeys(Platform& p) {
  p.hot.armed = true;
  p.hot.f1Hold = false;
}

void showScreen(Platform& p) {
  if (p.statusLine) p.terminal.status(p.statusLine());
  const Periods heard = p.clock.playedOut();
  if (p.screen.dirty) {
    p.screen.dirty = false;
    // The screen as it stands belongs to the schedule's moment: shown once
    // that is heard, so that the echo follows the sound.
    if (p.schedule.now <= heard) {
      p.screensLater.clear();
      p.terminal.show(p.screen);
    } else if (!p.screensLater.empty() && p.screensLater.back().at == p.schedule.now) {
      p.screensLater.back().screen = p.screen;
    } else {
      p.screensLater.push_back({p.schedule.now, p.screen});
    }
  }
  // Of the screens now heard only the newest is shown.
  std::size_t due = 0;
  while (due < p.screensLater.size() && p.screensLater[due].at <= heard) ++due;
  if (due == 0) return;
  p.terminal.show(p.screensLater[due - 1].screen);
  p.screensLater.erase(p.screensLater.begin(), p.screensLater.begin() + static_cast<std::ptrdiff_t>(due));
}

// Final before every wait: no cut will come before the schedule's moment, nor
// before what is heard.
static void settleOutputs(Platform& p) {
  const Periods at = std::min(cutMoment(p), p.schedule.now);
  for (auto* out : p.outputs) out->settle(at);
}

// The next heard moment at which the program has something to do: the
// keying, or a screen to show. kNever for none.
static Periods nextHeardMoment(Platform& p) {
  Periods next = nextKeyingMoment(p);
  if (!p.screensLater.empty()) next = std::min(next, p.screensLater.front().at);
  return next;
}

// Sleeps until the clock reaches `moment` or, when that comes first, until the
// output reaches the next heard moment.
static void waitForMoment(Platform& p, Periods now, Periods moment) {
  const Periods heardMoment = nextHeardMoment(p);
  if (heardMoment != kNever) {
    const Periods heard = p.clock.playedOut();
    if (heardMoment <= heard || heardMoment - heard < moment - now) {
      p.clock.waitUntilPlayed(heardMoment);
      p.terminal.woke();
      return;
    }
  }
  p.clock.waitUntil(moment);
  p.terminal.woke();
}

Periods scheduleMoment(Platform& p) {
  if (p.schedule.idle) {
    const Periods real = p.clock.now();
    if (p.tone.end <= real) p.schedule.now = std::max(p.schedule.now, real + p.clock.writeAhead().margin);
  }
  return p.schedule.now;
}

// A hold-up longer than this (a machine suspended) is not made up for.
static const Periods kLongestHoldUp = periodsOfSeconds(60);
// Hold-ups closer together than this are said once: a machine too busy for
// the station is said once, not at every burst.
static const Periods kHoldUpsApart = periodsOfSeconds(60);
// A sound handed over less than this late is no hold-up to speak of: the
// device's word of where it stands moves by a few periods as it answers, and
// so does real time taken from it.
static const Periods kLeastHoldUpSaid = periodsOfSeconds(0.02);

// A hold-up's length as the notice says it.
static std::string holdUpSeconds(Periods late) {
  const double s = double(late) * kPeriodSeconds;
  if (s >= 1) return std::to_string(std::llround(s));
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", s);
  return text;
}

// The moment a sound the queue rule hands over at `moment` takes, now that real
// time stands at `real`. In time, its own. After a hold-up while sound was
// scheduled (the process stopped, a machine too busy) the schedule makes up
// for it: the sounds keep their times, those already past are not heard, and
// it is said. One longer than that starts the schedule anew from now.
static Periods heldUp(Platform& p, Periods moment, Periods real, const WriteAhead& ahead) {
  ScheduleState& s = p.schedule;
  const Periods start = std::max(p.tone.end, moment);
  if (start >= real) return moment;
  const Periods late = real - start;
  if (late < kLeastHoldUpSaid) return moment;
  const bool say = !s.heldUp || real > s.heldUpAt + kHoldUpsApart;
  s.heldUp = true;
  s.heldUpAt = real;
  const std::string seconds = holdUpSeconds(late);
  if (late > kLongestHoldUp) {
    postNotice(p.notices, "The station was held up " + seconds + " s: its schedule goes on from now.");
    return queueMoment(p.tone, real + ahead.margin);
  }
  if (say) postNotice(p.notices, "The station was held up " + seconds + " s: the sound had a gap, the schedule keeps its times.");
  return moment;
}

void playSound(Platform& p, std::int16_t hz, float ticks) {
  stepBoundary(p);
  if (ticks == 0.0f) {
    // The schedule's own stop, at the moment the queue rule hands it over:
    // what was queued before it still sounds up to there.
    stopSound(p);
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
  const WriteAhead ahead = p.clock.writeAhead();
  Periods real = p.clock.now();
  // What the screen shows up to here belongs to the moment before this sound.
  if (p.screen.dirty) showScreen(p);
  Periods moment = queueMoment(p.tone, scheduleMoment(p));
  // The program runs ahead of real time by up to the margin and a batch; past
  // that it sleeps until only the margin is left.
  if (moment > real + ahead.margin + ahead.batch) {
    settleOutputs(p);
    while ((real = p.clock.now()) + ahead.margin < moment && !p.silenced) {
      waitForMoment(p, real, moment - ahead.margin);
      pumpInput(p);
      throwOnQuitSignal(p);
      showScreen(p);
    }
  }
  moment = heldUp(p, moment, real, ahead);
  if (p.screen.dirty && moment > p.schedule.now) showScreen(p);
  p.schedule.now = std::max(p.schedule.now, moment);
  // Silenced by F10 while waiting: the program ends at the boundary below.
  if (!ending(p)) {
    const ScheduledSound s = enqueue(p.tone, p.schedule.now, length, hz);
    handOverSound(p, s);
    p.silenced = false;
    p.schedule.idle = false;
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
  BoundedReader bounded(*in, kFirstLineBytes);
  auto text = read(bounded);
  if (bounded.cut()) postNotice(p.notices, firstLineCut(name));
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

// Read when the schedule's moment is heard, as the screen shows it then.
std::string timeText(Platform& p) {
  return timeTextOf(p.timeOfDay.hundredthsOfDay() + std::llround(secondsAhead(p) * 100));
}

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
TransmissionScope::TransmissionScope(Platform& p, std::string kind) : io_(p), kind_(std::move(kind)) {
  io_.transmitting = true;
}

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
  io_.transmitting = false;
  if (io_.logRecord) io_.logRecord({kind_, utf8OfCp437(text_), cut, secondsAhead(io_)});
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
  settleOutputs(p);
  p.schedule.idle = true;
  if (const Periods heard = nextHeardMoment(p); heard != kNever) {
    p.clock.waitUntilPlayed(heard);
  } else {
    p.clock.waitForInput();
  }
  p.terminal.woke();
}

std::string waitAnyKey(Platform& p) {
  for (;;) {
    std::string key = pollKey(p);
    if (!key.empty()) return key;
    waitForKey(p);
  }
}

}  // namespace cw
