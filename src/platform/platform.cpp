// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

#include <algorithm>
#include <cmath>

#include "platform/files/files.h"
#include "platform/terminal/keys.h"

namespace cw {

namespace {

// A real-time moment the terminal keeps (a notice's turn, the status row's
// next paint) may wait this much longer for a wake-up that comes anyway.
constexpr std::chrono::milliseconds kTerminalSlack{500};

// A key typed since the first `typed` keys that may end what runs: a hot key
// to be taken, or an Escape in the key stream.
bool endsWhatRuns(const KeyInput& k, std::uint64_t typed) {
  if (hotKeyWaiting(k.hot)) return true;
  const auto fresh = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(k.keysTyped - typed, k.keyStream.size()));
  return std::any_of(k.keyStream.end() - fresh, k.keyStream.end(),
                     [](const std::string& key) { return key.size() == 1 && key[0] == kEscape; });
}

// What the platform itself has run at every step boundary and before every
// sleep; the program adds its own (the page, the switch, the watchdog).
void registerPlatform(Platform& p) {
  Terminal& terminal = p.ports.terminal;
  p.loop.add({.name = "keys",
              .run =
                  [&p, &terminal](const EventLoop::Why& why) {
                    if (why.readable) terminal.woke();
                    // F10 unkeys the transmitter as it is captured, and it and
                    // the signals that end the program silence the output; the
                    // program itself ends at the next step boundary as ever.
                    if (p.keys.read(terminal)) p.ptt.drop(p.ports.clock.playedOut());
                    if (p.keys.quitting(terminal)) p.sound.silenceNow();
                  },
              .everyStep = true,
              .fds = terminal.wakeFds()});
  p.loop.add({.name = "screen",
              .run = [&p](const EventLoop::Why&) { showScreen(p); },
              .heard = [&p](Periods) { return p.display.nextDue(); }});
  p.loop.add({.name = "terminal's own changes",
              .run = [&terminal](const EventLoop::Why&) { terminal.timePassed(); },
              .at = [&terminal] { return terminal.nextChange(); },
              .slack = kTerminalSlack});
  // Without a line it has nothing to do; attachPtt gives it one, and the
  // descriptor on which the line's answers wake the program.
  p.loop.add({.name = "PTT",
              .run =
                  [&p](const EventLoop::Why&) {
                    p.ptt.service(p.ports.clock.playedOut(), p.ports.clock.hasSound(), p.loop.now());
                  },
              .everyStep = true,
              .drain = true,
              .heard = [&p](Periods heard) { return p.ptt.nextMoment(heard); }});
  // Last, so that what the other registrations said is shown at the same step.
  p.loop.add({.name = "notices",
              .run = [&p](const EventLoop::Why&) { showNotices(p); },
              .everyStep = true,
              .atEnd = true});
  p.loop.beforeSleep("screen", [&p] { showScreen(p); });
  p.loop.beforeSleep("outputs settled", [&p] { p.sound.settle(); });
}

}  // namespace

Platform::Platform(Clock& c, TimeOfDay& d, Terminal& t, FileStore& f, Notices& n, Poller* poller)
    : ports{c, d, t, f, n}, loop(c, poller), ptt(n), sound(c, n, ptt), display(t) {
  registerPlatform(*this);
}

void attachPtt(Platform& p, PttLine& line, const PttTimes& times, Periods retry, Periods answerWithin, int wakeFd) {
  p.ptt.attach(line, times, retry, answerWithin);
  p.loop.watch("PTT", wakeFd);
}

// --- step boundaries and waits -------------------------------------------------

void stepBoundary(Platform& p) {
  p.loop.step();
  p.keys.takeAtBoundary(p.ports.terminal);
}

void stepDone(Platform& p) { p.keys.stepDone(); }

void armHotKeys(Platform& p) { p.keys.arm(); }

std::string pollKey(Platform& p) {
  stepBoundary(p);
  std::string key = p.keys.next();
  stepDone(p);
  stepBoundary(p);
  return key;
}

void waitForKey(Platform& p, bool hotKeysWake) {
  p.loop.step();
  if (p.keys.waiting(hotKeysWake) || p.ports.terminal.quitSignal()) return;
  p.sound.idle();
  p.loop.sleepForInput();
}

std::string waitAnyKey(Platform& p) {
  for (;;) {
    std::string key = pollKey(p);
    if (!key.empty()) return key;
    waitForKey(p);
  }
}

void showNotices(Platform& p) {
  Notices& n = p.ports.notices;
  while (!n.pending.empty()) {
    const std::string line = std::move(n.pending.front());
    n.pending.pop_front();
    p.ports.terminal.notice(line);
    // Every notice is an event of the log, whoever posts it.
    if (n.logged) n.logged(line);
  }
}

void logNotice(Platform& p, const std::string& line) {
  if (p.ports.notices.logged) p.ports.notices.logged(line);
}

// --- sound ---------------------------------------------------------------------

Periods scheduleMoment(Platform& p) { return p.sound.moment(); }

void stopSound(Platform& p) { p.sound.stop(); }

void endAllSound(Platform& p) {
  p.sound.silenceNow();
  p.sound.finish(p.ports.clock.now());
  p.ptt.drop(p.ports.clock.playedOut());
}

double secondsAhead(Platform& p) { return p.sound.secondsAhead(); }

void playSound(Platform& p, std::int16_t hz, float ticks) {
  stepBoundary(p);
  if (ticks == 0.0f) {
    // The schedule's own stop, at the moment the queue rule hands it over:
    // what was queued before it still sounds up to there.
    p.sound.stop();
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
  Clock& clock = p.ports.clock;
  const WriteAhead ahead = clock.writeAhead();
  Periods real = clock.now();
  // What the screen shows up to here belongs to the moment before this sound.
  if (p.display.screen.dirty) showScreen(p);
  Periods moment = p.sound.nextStart();
  // The program runs ahead of real time by up to the margin and a batch; past
  // that it sleeps until only the margin is left. Where it runs ahead at all,
  // a key that may end what runs (a hot key, Escape) ends the sleep: the call
  // returns then, as it has in the schedule, handing its sound over at its
  // moment, and the key is read where it was typed rather than a batch later.
  if (moment > real + ahead.margin + ahead.batch) {
    const std::uint64_t typed = p.keys.keysTyped;
    const bool runsAhead = ahead.margin + ahead.batch > 0;
    while ((real = clock.now()) + ahead.margin < moment && !p.sound.silenced() &&
           !(runsAhead && endsWhatRuns(p.keys, typed))) {
      p.loop.sleepUntil(moment - ahead.margin);
      p.loop.step();
      KeyInput::throwOnQuitSignal(p.ports.terminal);
    }
  }
  moment = p.sound.momentAfterHoldUp(moment, real);
  if (p.display.screen.dirty && moment > p.sound.now()) showScreen(p);
  p.sound.moveTo(moment);
  // Silenced by F10 while waiting: the program ends at the boundary below.
  if (!p.keys.quitting(p.ports.terminal)) p.sound.queue(length, hz);
  stepDone(p);
  stepBoundary(p);
}

void beginPtt(Platform& p) {
  if (!p.ptt.hasLine()) return;  // nor does the schedule move for it
  const Periods now = p.sound.moment();
  if (const Periods lead = p.ptt.begin(std::max(p.sound.toneEnd(), now))) {
    const ScheduledSound s = p.sound.queueLead(now, static_cast<std::uint32_t>(lead));
    p.ptt.leadQueued(s.start + s.length);
  }
}

void endPtt(Platform& p) noexcept { p.ptt.end(p.sound.heardEnd()); }

void inhibitTransmitter(Platform& p) {
  // What is heard now: every output lets go of what it holds past it, as the
  // program's end does, while the tone queue keeps the schedule as it was.
  const Periods at = p.ports.clock.playedOut();
  if (p.ptt.inhibit(at)) p.sound.cutOutputs(at);
}

void releaseTransmitter(Platform& p) { p.ptt.release(std::max(p.sound.now(), p.sound.toneEnd())); }

// --- the screen ----------------------------------------------------------------

void showScreen(Platform& p) { p.display.show(p.sound.now(), p.ports.clock.playedOut()); }

// Read when the schedule's moment is heard, as the screen shows it then.
std::string timeText(Platform& p) {
  return timeTextOf(p.ports.timeOfDay.hundredthsOfDay() + std::llround(secondsAhead(p) * 100));
}

namespace {
template <typename F>
void screenStep(Platform& p, F&& f) {
  stepBoundary(p);
  f();
  stepDone(p);
  stepBoundary(p);
}
}  // namespace

void clearScreen(Platform& p) {
  screenStep(p, [&] { clearScreen(p.display.screen); });
}

void moveCursor(Platform& p, int row, int column) {
  screenStep(p, [&] { moveCursor(p.display.screen, row, column); });
}

void printText(Platform& p, std::string_view text, bool lineEnd) {
  screenStep(p, [&] { p.display.print(text, lineEnd); });
}

void printNumber(Platform& p, std::int16_t value, bool lineEnd) {
  screenStep(p, [&] { printText(p.display.screen, numberText(value), lineEnd); });
}

// --- files ---------------------------------------------------------------------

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

}  // namespace cw
