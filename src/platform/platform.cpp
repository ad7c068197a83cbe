// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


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

Periods cutMoment(Platform& p) { return p.ports.clock.playedOut(); }

bool ending(Platform& p) {
  return p.ports.terminal.quitSignal() != 0 ||
         std::find(p.input.hot.pending.begin(), p.input.hot.pending.end(), HotKey::F10) != p.input.hot.pending.end();
}

// Every output and the keying stop at `at`; the queue with them.
static void cutAll(Platform& p, Periods at) {
  stopAll(p.sound.tone, at);
  p.sound.muting.cut(at);
  keyingCut(p);
}

void stopSound(Platform& p) {
  // A keying lead just queued is not cut: the first sound after it keeps its lead.
  cutAll(p, std::max(p.sound.schedule.now, p.sound.ptt.leadEnd));
}

void silenceNow(Platform& p) {
  if (p.sound.silenced) return;
  // What is heard now: the device lets go of what it holds past it (a stream
  // that ends drains nothing), and the recording ends there as well.
  cutAll(p, cutMoment(p));
  p.sound.silenced = true;
}

double secondsAhead(Platform& p) {
  const Periods heard = p.ports.clock.playedOut();
  return p.sound.schedule.now > heard ? double(p.sound.schedule.now - heard) * kPeriodSeconds : 0.0;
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

// Hands over the echo of screens that are shown, or passed over for a later one.
static void echoShown(Platform& p, std::string& echo) {
  if (echo.empty()) return;
  if (p.display.echoShown) p.display.echoShown(echo);
  echo.clear();
}

void showScreen(Platform& p) {
  if (p.input.statusLine) p.ports.terminal.status(p.input.statusLine());
  const Periods heard = p.ports.clock.playedOut();
  if (p.display.screen.dirty) {
    p.display.screen.dirty = false;
    // The screen as it stands belongs to the schedule's moment: shown once
    // that is heard, so that the echo follows the sound.
    if (p.sound.schedule.now <= heard) {
      for (auto& later : p.display.later) echoShown(p, later.echo);
      p.display.later.clear();
      p.ports.terminal.show(p.display.screen);
      echoShown(p, p.display.echoPending);
    } else if (!p.display.later.empty() && p.display.later.back().at == p.sound.schedule.now) {
      p.display.later.back().screen = p.display.screen;
      p.display.later.back().echo += p.display.echoPending;
      p.display.echoPending.clear();
    } else {
      p.display.later.push_back({p.sound.schedule.now, p.display.screen, std::move(p.display.echoPending)});
      p.display.echoPending.clear();
    }
  }
  // Of the screens now heard only the newest is shown.
  std::size_t due = 0;
  while (due < p.display.later.size() && p.display.later[due].at <= heard) ++due;
  if (due == 0) return;
  for (std::size_t i = 0; i < due; ++i) echoShown(p, p.display.later[i].echo);
  p.ports.terminal.show(p.display.later[due - 1].screen);
  p.display.later.erase(p.display.later.begin(), p.display.later.begin() + static_cast<std::ptrdiff_t>(due));
}

// Final before every wait: no cut will come before the schedule's moment, nor
// before what is heard.
static void settleOutputs(Platform& p) {
  const Periods at = std::min(cutMoment(p), p.sound.schedule.now);
  p.sound.muting.settle(at);
}

// The next heard moment at which the program has something to do: the
// keying, or a screen to show. kNever for none.
static Periods nextHeardMoment(Platform& p) {
  Periods next = nextKeyingMoment(p);
  if (!p.display.later.empty()) next = std::min(next, p.display.later.front().at);
  return next;
}

// Sleeps until the clock reaches `moment` or, when that comes first, until the
// output reaches the next heard moment.
static void waitForMoment(Platform& p, Periods now, Periods moment) {
  const Periods heardMoment = nextHeardMoment(p);
  if (heardMoment != kNever) {
    const Periods heard = p.ports.clock.playedOut();
    if (heardMoment <= heard || heardMoment - heard < moment - now) {
      p.ports.clock.waitUntilPlayed(heardMoment);
      p.ports.terminal.woke();
      return;
    }
  }
  p.ports.clock.waitUntil(moment);
  p.ports.terminal.woke();
}

Periods scheduleMoment(Platform& p) {
  if (p.sound.schedule.idle) {
    const Periods real = p.ports.clock.now();
    if (p.sound.tone.end <= real) p.sound.schedule.now = std::max(p.sound.schedule.now, real + p.ports.clock.writeAhead().margin);
  }
  return p.sound.schedule.now;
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
  ScheduleState& s = p.sound.schedule;
  const Periods start = std::max(p.sound.tone.end, moment);
  if (start >= real) return moment;
  const Periods late = real - start;
  if (late < kLeastHoldUpSaid) return moment;
  const bool say = !s.heldUp || real > s.heldUpAt + kHoldUpsApart;
  s.heldUp = true;
  s.heldUpAt = real;
  const std::string seconds = holdUpSeconds(late);
  if (late > kLongestHoldUp) {
    postNotice(p.ports.notices, "The station was held up " + seconds + " s: its schedule goes on from now.");
    return queueMoment(p.sound.tone, real + ahead.margin);
  }
  if (say) postNotice(p.ports.notices, "The station was held up " + seconds + " s: the sound had a gap, the schedule keeps its times.");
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
  const WriteAhead ahead = p.ports.clock.writeAhead();
  Periods real = p.ports.clock.now();
  // What the screen shows up to here belongs to the moment before this sound.
  if (p.display.screen.dirty) showScreen(p);
  Periods moment = queueMoment(p.sound.tone, scheduleMoment(p));
  // The program runs ahead of real time by up to the margin and a batch; past
  // that it sleeps until only the margin is left.
  if (moment > real + ahead.margin + ahead.batch) {
    settleOutputs(p);
    while ((real = p.ports.clock.now()) + ahead.margin < moment && !p.sound.silenced) {
      waitForMoment(p, real, moment - ahead.margin);
      pumpInput(p);
      throwOnQuitSignal(p);
      showScreen(p);
    }
  }
  moment = heldUp(p, moment, real, ahead);
  if (p.display.screen.dirty && moment > p.sound.schedule.now) showScreen(p);
  p.sound.schedule.now = std::max(p.sound.schedule.now, moment);
  // Silenced by F10 while waiting: the program ends at the boundary below.
  if (!ending(p)) {
    const ScheduledSound s = enqueue(p.sound.tone, p.sound.schedule.now, length, hz);
    p.sound.muting.play(s);
    p.sound.silenced = false;
    p.sound.schedule.idle = false;
  }
  stepDone(p);
  stepBoundary(p);
}

std::optional<std::string> readFileInSteps(Platform& p, const std::string& name,
                                           std::optional<std::string> (*read)(ByteReader&)) {
  stepBoundary(p);
  const auto in = p.ports.files.openRead(name);
  stepDone(p);
  if (!in) return std::nullopt;
  stepBoundary(p);
  BoundedReader bounded(*in, kFirstLineBytes);
  auto text = read(bounded);
  if (bounded.cut()) postNotice(p.ports.notices, firstLineCut(name));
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
  return timeTextOf(p.ports.timeOfDay.hundredthsOfDay() + std::llround(secondsAhead(p) * 100));
}

template <typename F>
static void screenStep(Platform& p, F&& f) {
  stepBoundary(p);
  f(p.display.screen);
  stepDone(p);
  stepBoundary(p);
}

void clearScreen(Platform& p) {
  screenStep(p, [](Screen& s) { clearScreen(s); });
}
void moveCursor(Platform& p, int row, int column) {
  screenStep(p, [&](Screen& s) { moveCursor(s, row, column); });
}
void printText(Platform& p, std::string_view text, bool lineEnd) {
  screenStep(p, [&](Screen& s) {
    printText(s, text, lineEnd);
    if (p.display.printed) p.display.printed(text, lineEnd);
  });
}

void echoWhenHeard(Platform& p, std::string_view text, bool lineEnd) {
  if (!p.display.echoShown) return;
  p.display.echoPending += text;
  if (lineEnd) p.display.echoPending += '\n';
}

void printNumber(Platform& p, std::int16_t value, bool lineEnd) {
  screenStep(p, [&](Screen& s) { printText(s, numberText(value), lineEnd); });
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

}  // namespace cw
