// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The input loop: keys and hot keys read at every step boundary and every
// wait, and the sleeps while the program waits for a key.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/hot_keys.h"

namespace cw {

struct Platform;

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
void stepDone(Platform& p);
void armHotKeys(Platform& p);
// "" when no key waits; never waits.
std::string pollKey(Platform& p);
// Sleeps until a key may be there; for loops that poll until a key comes.
// Line input passes hotKeysWake false: its hot keys wait for the line's end.
void waitForKey(Platform& p, bool hotKeysWake = true);
// pollKey until a key comes; the key is consumed.
std::string waitAnyKey(Platform& p);

}  // namespace cw
