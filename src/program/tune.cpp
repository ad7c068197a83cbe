// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/tune.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "console/operator_screen.h"
#include "platform/abandon.h"
#include "platform/process/say_error.h"
#include "platform/process/signals.h"
#include "platform/sound/tone_queue.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/null_terminal.h"
#include "program/machine.h"
#include "program/station_log.h"
#include "station/on_air.h"

namespace cw {

namespace {

// How long the device sounds silence before the PTT is keyed.
constexpr double kSettleSeconds = 1.0;

// The tone's length in schedule time: SECONDS, or less so that the lead, the
// tone and the tail fit in the transmit-time limit, which ends it.
Periods toneLength(const Options& o, const PttTimes& t) {
  Periods length = periodsOfSeconds(*o.tuneSeconds);
  if (t.limit > 0) length = std::min(length, t.limit > t.lead + t.tail ? t.limit - t.lead - t.tail : Periods{1});
  return length;
}

// The duration playSound takes for a sound of at most `length` periods, as
// long as the tone generator makes it.
float ticksFor(Periods length) {
  for (long n = std::min<long>(65535, static_cast<long>(length)); n > 0; --n) {
    const float ticks = static_cast<float>(n) / 22.0f;
    if (soundLength(ticks) <= length) return ticks;
  }
  return 0;
}

// The tune has been heard to its end, and the PTT, if any, is unkeyed again as
// its port last confirmed it: the one place that reads the platform's state
// for the tune.
bool heardOut(Platform& p) {
  const PttState k = p.ptt.state();
  return secondsAhead(p) == 0 &&
         (k == PttState::NoLine || k == PttState::Failed || (k == PttState::Off && p.ptt.spans().spans.empty()));
}

std::string levelText(double db) {
  char text[16];
  std::snprintf(text, sizeof text, "%g", db);
  return text;
}

std::string secondsText(Periods length) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", double(length) * kPeriodSeconds);
  return text;
}

void printAt(Station& st, int row, const std::string& text) {
  moveCursor(st.platform, row, 10);
  printText(st.platform, text, true);
}

struct TuneEnd {
  int status = 0;
  std::string said;  // once the terminal is restored: on standard output, or standard error for a failure
};

TuneEnd tune(const Options& o, StationLock& here, Terminal& terminal, bool keys) {
  Machine machine(o, here, terminal, nullptr);
  if (!machine.pttProblem.empty()) return {1, machine.pttProblem};
  Platform& p = machine.platform;
  Station st{p};
  setDefaults(st.settings);
  if (o.toneHz) st.settings.toneHz = *o.toneHz;
  st.pttScope = PttScope::Activity;
  const PttTimes times = pttTimesOf(o.ptt);
  const Periods length = toneLength(o, times);
  const std::string what = std::to_string(st.settings.toneHz) + " Hz, " + waveformName(o.audio.waveform) + " wave, " +
                           levelText(o.levelDb) + " dB, for " + secondsText(length) + " s";
  const std::string ends = std::string(keys ? "F10" : "SIGINT (Ctrl-C)") + " or SIGTERM ends it" +
                           (times.limit > 0 ? "; the transmit limit (--tx-limit) ends it" : "");
  const std::string ptt = o.ptt.enabled ? "PTT keyed (--ptt " + std::string(pttKindFacts(o.ptt.port.kind).name) + ")"
                                        : "no PTT: the transmitter keys on its VOX";
  std::string how = "done";
  armHotKeys(p);
  try {
    clearScreen(p);
    drawScreenHeading(st);
    printAt(st, 6, "     Tuning the transmitter: a steady tone to set its drive level");
    printAt(st, 8, "     " + what);
    printAt(st, 9, "     " + ptt);
    printAt(st, 11, "     " + ends);
    if (!keys) sayError("tuning: " + what + "; " + ptt + "; " + ends + ".", stdout);
    // A second of silence first, unkeyed: a device that starts from rest
    // sounds a start-up silence of its own at the schedule's first moment,
    // and a lead keyed there would come early by it (and the stretch outlast
    // the transmit limit). From a running device the lead is exact.
    playSound(p, silenceHz, ticksFor(periodsOfSeconds(kSettleSeconds)));
    {
      OnAir air(st, PttScope::Activity);
      playSound(p, st.settings.toneHz, ticksFor(length));
      // Silence for the keying's tail, which ends a tail after the tone: the
      // device is fed until the PTT is off, never run dry; this returns as the
      // tone is in its last period.
      playSound(p, silenceHz, ticksFor(times.tail) + 1.0f);
    }
    // Returns as that silence is in its last period; shown as it is heard,
    // which the waits below wake for.
    playSound(p, silenceHz, 1.0f);
    printAt(st, 13, "     The tone has ended.");
    for (;;) {
      pollKey(p);
      if (heardOut(p)) break;
      waitForKey(p);
    }
  } catch (const Abandon& a) {
    switch (a.reason) {
      case Abandon::Reason::Signal: how = "ended by " + stopReason(a.status - 128, "a signal"); break;
      case Abandon::Reason::Restart: how = "ended by F1"; break;
      case Abandon::Reason::Menu: how = "ended by F2"; break;
      default: how = "ended by F10"; break;
    }
  }
  return {0, "tuning " + how + ": " + what + "."};
}

}  // namespace

int tuneMain(const Options& o, StationLock& here) {
  TuneEnd end;
  try {
    if (haveTerminal()) {
      CursesTerminal terminal;
      end = tune(o, here, terminal, true);
    } else {
      SignalPipe signals;
      NullTerminal terminal(signals, true);
      end = tune(o, here, terminal, false);
    }
  } catch (const std::exception& e) {
    sayError(e.what());
    return 1;
  }
  // Said once the terminal is restored, where it stays readable.
  sayError(end.said, end.status == 0 ? stdout : stderr);
  return end.status;
}

}  // namespace cw
