// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine as the station's flow uses it: its ports (tone generator and
// clock, time of day, text console and keyboard, files, machine notices), the
// event loop that every step boundary and every wait goes through, and the
// parts with their own state (the keys, the sound path with the PTT keyed
// around it, the display). The operations below are the flow's: each is
// made of steps, with a step boundary between them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/abandon.h"
#include "platform/display.h"
#include "platform/key_input.h"
#include "platform/loop/event_loop.h"
#include "platform/ports.h"
#include "platform/ptt_schedule.h"
#include "platform/sound_path.h"

namespace cw {

class Poller;
class PttLine;

struct Platform {
  // `poller` is the real machine's, on which its clock sleeps; none on a
  // clock that never sleeps (a render, the simulated machine).
  Platform(Clock& c, TimeOfDay& d, Terminal& t, FileStore& f, Notices& n, Poller* poller = nullptr);
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Ports ports;
  EventLoop loop;
  KeyInput keys;
  PttSchedule ptt;
  SoundPath sound;
  Display display;
};

// The transmitter's line, keyed around the schedule from now on; `wakeFd`
// (-1: none) becomes readable when the line has answered.
void attachPtt(Platform& p, PttLine& line, const PttTimes& times, Periods retry, Periods answerWithin, int wakeFd);

// --- step boundaries and waits -------------------------------------------------

// A step boundary: what is registered with the loop runs; then a signal that
// ends the program, or one pending hot key, is taken by throwing Abandon.
void stepBoundary(Platform& p);
// Marks that a step was performed since the last hot key was taken.
void stepDone(Platform& p);
void armHotKeys(Platform& p);
// "" when no key waits; never waits.
std::string pollKey(Platform& p);
// Sleeps until a key may be there; for loops that poll until a key comes.
// Line input passes hotKeysWake false: its hot keys wait for the line's end.
void waitForKey(Platform& p, bool hotKeysWake = true);
// pollKey until a key comes; the key is consumed.
std::string waitAnyKey(Platform& p);
// Hands the pending machine notices to the terminal and the log.
void showNotices(Platform& p);
// A notice for the log alone, where the screen keeps its silent fallback (a
// practice file that cannot be read): never shown.
void logNotice(Platform& p, const std::string& line);

// --- sound ---------------------------------------------------------------------

void playSound(Platform& p, std::int16_t hz, float ticks);
// The schedule's moment for what is queued next.
Periods scheduleMoment(Platform& p);
// All sound stops at the schedule's moment, as a sound of duration 0 stops it.
void stopSound(Platform& p);
// All sound stops at once, where it is heard, and the PTT is dropped: the
// program ends. Nothing more is handed over.
void endAllSound(Platform& p);
// How far ahead of what is heard the schedule stands, in seconds.
double secondsAhead(Platform& p);

// The PTT is asked for from where the queue ends (a lead of silence queued
// first), until endPtt: nested, as the station's PTT scopes are.
void beginPtt(Platform& p);
void endPtt(Platform& p) noexcept;
// The control operator's switch: inhibited at once where the output stands
// (PTT off, every output muted from there on, the schedule going on), or
// released for what is handed over next. Nothing when it already stands so.
void inhibitTransmitter(Platform& p);
void releaseTransmitter(Platform& p);

// --- the screen ----------------------------------------------------------------

// The screen as it stands, for the moment the schedule stands at.
void showScreen(Platform& p);
void clearScreen(Platform& p);
void moveCursor(Platform& p, int row, int column);
void printText(Platform& p, std::string_view text, bool lineEnd);
void printNumber(Platform& p, std::int16_t value, bool lineEnd);
// The local time of day as hh:mm:ss, read when the schedule's moment is heard.
std::string timeText(Platform& p);

// --- files ---------------------------------------------------------------------

// Opens `name`, reads it with `read` and closes it as three steps, so that a hot
// key can be taken between them; the reader closes the file however the reading
// ends. None when the file cannot be opened or `read` gives none. No more than
// kFirstLineBytes are read, and a text cut there is said as a machine notice.
std::optional<std::string> readFileInSteps(Platform& p, const std::string& name,
                                           std::optional<std::string> (*read)(ByteReader&));

}  // namespace cw
