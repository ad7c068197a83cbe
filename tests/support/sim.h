// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated machine: a virtual clock that jumps to each moment at once,
// keys scripted with their times, the sound timeline as played, files in memory.
// Whole operator sessions run on it in milliseconds and deterministically.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/clock/time_of_day.h"
#include "platform/files/files.h"
#include "platform/sound/sound_output.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"
#include "platform/transmitter/transmitter.h"

namespace cw {

// The simulated world has ended: its script of keys is used up while the program
// waits for one. (Its station time running out is the station's own end of a
// render: Abandon with TimeUp, as a render's clock throws it.)
struct SimEnded : std::runtime_error {
  enum class Why { Idle, TimeUp } why;
  SimEnded(Why w, const char* what) : std::runtime_error(what), why(w) {}
};

class SimClock final : public Clock, public TimeOfDay {
 public:
  explicit SimClock(std::int64_t startHundredthsOfDay = 12 * 3600 * 100) : start_(startHundredthsOfDay) {}
  Periods now() override { return now_; }
  WriteAhead writeAhead() const override { return ahead; }
  void waitUntil(Periods t) override;
  void waitForInput() override;
  bool hasSound() override { return now_ < soundUntil; }
  std::int64_t hundredthsOfDay() override;

  void advanceTo(Periods t);             // the test lets time pass
  void setLimit(Periods t) { limit_ = t; }
  void setNextInput(Periods t) { nextInput_ = t; }  // kept by SimTerminal
  // Each wait for a moment wakes up to `upTo` periods late, drawn from `seed`:
  // the wake-ups of a busy machine. Input still wakes the program at once.
  void wakeLate(Periods upTo, unsigned seed) {
    lateUpTo_ = upTo;
    random_ = seed;
  }
  // The first wait for a moment at or after `at` wakes `length` late: the
  // process stopped.
  void stallAt(Periods at, Periods length) {
    stallAt_ = at;
    stallFor_ = length;
  }
  WriteAhead ahead{};                    // asked of the schedule; none by default
  Periods soundUntil = ~Periods{0};      // the device is lost from then on
  std::uint64_t waits = 0;               // how often the program slept

 private:
  Periods lateness();
  Periods lateUpTo_ = 0;
  std::uint64_t random_ = 0;
  Periods stallAt_ = ~Periods{0};
  Periods stallFor_ = 0;
  Periods now_ = 0;
  Periods limit_ = ~Periods{0};
  Periods nextInput_ = ~Periods{0};
  std::int64_t start_;
};

// One scripted event: a key typed at a time, or a signal delivered.
struct ScriptedInput {
  Periods at = 0;
  std::string key;  // as pollKey gives it
  int signal = 0;   // when not 0, a signal instead of a key
};

class SimTerminal final : public Terminal {
 public:
  explicit SimTerminal(SimClock& clock) : clock_(clock) {}
  void type(Periods at, std::string key);
  void signal(Periods at, int sig);

  // Kept as a terminal keeps it: the screen shown last, and when.
  void show(const Screen& screen) override {
    ++shows;
    shown = screen;
    shownAt = clock_.now();
  }
  void notice(std::string_view line) override { notices.emplace_back(line); }
  void status(std::string_view line) override {
    if (statuses.empty() || statuses.back() != line) statuses.emplace_back(line);
  }
  void readKeys(std::vector<std::string>& keys) override;
  void beep() override { ++beeps; }
  int quitSignal() override { return signal_; }

  int shows = 0;
  Screen shown;
  Periods shownAt = 0;
  int beeps = 0;
  std::vector<std::string> notices;
  std::vector<std::string> statuses;  // each status row the program showed, changes only

 private:
  void updateNext();
  SimClock& clock_;
  std::deque<ScriptedInput> script_;  // in time order
  int signal_ = 0;
};

// Everything the generator handed over, as it sounds after every cut.
class SoundTimeline final : public SoundOutput {
 public:
  void play(const ScheduledSound& s) override { sounds.push_back(s); }
  void cut(Periods at) override;
  void finish(Periods at) override { finishedAt = at; finished = true; }

  std::vector<ScheduledSound> sounds;
  std::vector<Periods> cuts;
  bool finished = false;
  Periods finishedAt = 0;
};

// A transmitter whose port answers each request at once, its PTT changes
// recorded at the virtual clock's time; the port fails while the clock stands
// in [failFrom, failUntil).
class SimTransmitter final : public PttLine {
 public:
  explicit SimTransmitter(SimClock& clock) : clock_(clock) {}
  void ask(bool on) override;
  PttAnswer answer() override { return answer_; }

  struct Change {
    Periods at;
    bool on;
  };
  std::vector<Change> changes;
  bool keyed = false;
  int calls = 0;
  Periods failFrom = ~Periods{0};
  Periods failUntil = ~Periods{0};

 private:
  SimClock& clock_;
  PttAnswer answer_;
};

class MemoryFiles final : public FileStore {
 public:
  std::unique_ptr<ByteReader> openRead(const std::string& name) override;
  std::string replace(const std::string& name, std::string_view bytes) override;
  std::string remove(const std::string& name) override;
  bool names(const std::string& name) override { return files.count(name) > 0 || unreadable.count(name) > 0; }

  std::map<std::string, std::string> files;
  std::set<std::string> unreadable;    // exist but cannot be opened
  std::set<std::string> readFailing;   // open, then fail at their end
  bool readOnly = false;               // every write fails
  int opens = 0;                       // files opened for reading
  int openNow = 0;                     // readers not yet closed
};

}  // namespace cw
