// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine as the system uses it, in four parts: its ports (tone generator
// and clock, time of day, text console and keyboard, files, machine notices),
// the input loop, the sound path with the transmitter's keying, and the
// display. The services are reached through the interfaces; the state the
// system keeps of them lives here, with the step boundaries every layer passes.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/abandon.h"
#include "platform/clock/clock.h"
#include "platform/clock/time_of_day.h"
#include "platform/files/files.h"
#include "platform/notices.h"
#include "platform/sound/sound_output.h"
#include "platform/sound/tone_queue.h"
#include "platform/terminal/hot_keys.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"
#include "platform/keying.h"
#include "platform/muting.h"

namespace cw {

// Where the schedule stands: the moment the queue rule last handed a sound
// over. It is never set from the clock, but for a start after the program
// waited for input with nothing left to sound, and for a hold-up too long to
// make up for.
struct ScheduleState {
  Periods now = 0;
  // The program waited for input since the last sound. Not at the start: the
  // schedule's moment 0 is its first sound, real time counted from there.
  bool idle = false;
  bool heldUp = false;     // a hold-up was said,
  Periods heldUpAt = 0;    // when real time stood there
};

// A screen as it stood at a schedule moment, shown once that moment is heard.
struct TimedScreen {
  Periods at = 0;
  Screen screen;
  std::string echo;  // text marked for the echo first on this screen, for `echoShown`
};

// The machine's services, as the program reaches them.
struct Ports {
  Clock& clock;
  TimeOfDay& timeOfDay;
  Terminal& terminal;
  FileStore& files;
  Notices& notices;
};

// The input loop: the keys read at every step boundary and every wait, the
// hot keys taken there, and whoever is told at each boundary.
struct InputLoop {
  HotKeys hot;
  std::deque<std::string> keyStream;  // typed keys not yet read by pollKey or line input
  std::uint64_t keysTyped = 0;        // every key that ever entered the key stream
  std::vector<std::string> incoming;  // scratch for Terminal::readKeys
  // Called at every step boundary and after every wait: the program's loop is
  // alive (a service manager's watchdog is fed from it).
  std::function<void()> beat;
  // Called at the same boundaries, before `beat`: whoever watches the station
  // from outside (the web page) takes the facts and hands in its requests.
  std::function<void()> watch;
  // The operator's status row, asked for before every wait; none: no status row.
  std::function<std::string()> statusLine;
  // Every machine notice as it is shown, and those said for the log alone.
  std::function<void(const std::string&)> noticed;
};

// The sound path: the queue rule's schedule, the outputs it is handed to
// through the muting in front of them, and the transmitter keyed around it.
struct SoundPath {
  SoundPath() : muting(ptt, outputs) {}
  SoundPath(const SoundPath&) = delete;
  SoundPath& operator=(const SoundPath&) = delete;

  ScheduleState schedule;
  ToneQueue tone;
  std::vector<SoundOutput*> outputs;  // the device and any recording, fed alike
  PttState ptt;                       // the transmitter's keying; none by default
  Muting muting;                      // every sound, cut and settle reaches the outputs through it
  bool silenced = false;              // every output was cut since the last sound handed over
};

// The screen as the program writes it, and as it is shown: each change once
// its schedule moment is heard.
struct Display {
  Screen screen;
  std::deque<TimedScreen> later;  // changes not yet heard, in time order
  // Text marked for the echo (echoWhenHeard), handed over when it is heard
  // (code page 437, "\n" for each line end); none: nothing is gathered.
  std::function<void(std::string_view)> echoShown;
  std::string echoPending;  // marked, not yet on a screen stamped with its moment
  // Whatever printText prints, as it is printed, for whoever keeps a record of it.
  std::function<void(std::string_view text, bool lineEnd)> printed;
};

struct Platform {
  Platform(Clock& c, TimeOfDay& d, Terminal& t, FileStore& f, Notices& n) : ports{c, d, t, f, n} {}
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Ports ports;
  InputLoop input;
  SoundPath sound;
  Display display;
};

// --- step boundaries ------------------------------------------------------
// Reads what the terminal has: keys into the key stream, armed hot keys into
// the pending ones; shows machine notices.
void pumpInput(Platform& p);
// Hands the pending machine notices to the terminal.
void showNotices(Platform& p);
// A notice for the log alone, where the screen keeps its silent fallback (a
// practice file that cannot be read): handed to `noticed`, never shown.
void logNotice(Platform& p, std::string line);
// A step boundary: takes one pending hot key (or a quit signal) by throwing Abandon.
void stepBoundary(Platform& p);
// Throws Abandon at once when a signal asks the program to end.
void throwOnQuitSignal(Platform& p);
// Marks that a step was performed since the last hot key was taken.
inline void stepDone(Platform& p) { p.input.hot.stepSinceTake = true; }
void armHotKeys(Platform& p);
// Shows the screen on the terminal if it changed.
void showScreen(Platform& p);

// --- files ----------------------------------------------------------------------
// Opens `name`, reads it with `read` and closes it as three steps, so that a hot
// key can be taken between them; the reader closes the file however the reading
// ends. None when the file cannot be opened or `read` gives none. No more than
// kFirstLineBytes are read, and a text cut there is said as a machine notice.
std::optional<std::string> readFileInSteps(Platform& p, const std::string& name,
                                           std::optional<std::string> (*read)(ByteReader&));

// --- tone generator and clock ------------------------------------------------
void playSound(Platform& p, std::int16_t hz, float ticks);
// The schedule's moment for what is queued next. After the program waited for
// input with nothing left to sound, the schedule goes on a margin ahead of
// real time.
Periods scheduleMoment(Platform& p);
// All sound stops at the schedule's moment, as a sound of duration 0 stops it:
// the sound sounding ends, waiting ones are dropped, every output is cut there.
void stopSound(Platform& p);
// The moment silenceNow stops all sound at: what is heard now.
Periods cutMoment(Platform& p);
// All sound stops at once, where it is heard: the program ends. Once: a
// second call before a new sound does nothing.
void silenceNow(Platform& p);
// How far ahead of what is heard the schedule stands, in seconds: what is
// printed now is shown, and a time stamp printed now read, that much later.
double secondsAhead(Platform& p);
// True from the capture of F10 (or a quit signal) on: the program is ending,
// silenced, and hands over no more sound.
bool ending(Platform& p);
// The local time of day as hh:mm:ss, seconds rounded from hundredths.
std::string timeText(Platform& p);
std::string timeTextOf(std::int64_t hundredthsOfDay);

// --- text console and keyboard -----------------------------------------------
void clearScreen(Platform& p);
void moveCursor(Platform& p, int row, int column);
void printText(Platform& p, std::string_view text, bool lineEnd);
void printNumber(Platform& p, std::int16_t value, bool lineEnd);
// Marks printed text for the echo: handed to `echoShown` once the screen that
// shows it is heard. Nothing when no one takes the echo.
void echoWhenHeard(Platform& p, std::string_view text, bool lineEnd);
// "" when no key waits; never waits.
std::string pollKey(Platform& p);
// Sleeps until a key may be there; for loops that poll until a key comes.
// Line input passes hotKeysWake false: its hot keys wait for the line's end.
void waitForKey(Platform& p, bool hotKeysWake = true);
// pollKey until a key comes; the key is consumed.
std::string waitAnyKey(Platform& p);

}  // namespace cw
