// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole station on the simulated machine, for tests of operator sessions.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/top_level.h"
#include "station/station.h"
#include "support/sim.h"

namespace cw::test {

inline constexpr Periods ticks(double t) { return static_cast<Periods>(t * 32); }
// Schedule length in periods of a playSound duration, as the generator sounds it.
Periods soundPeriods(float ticks);

// F-keys and friends as the terminal delivers them.
inline std::string key(char c) { return std::string(1, c); }
inline std::string fkey(int n) { return extendedKey(static_cast<std::uint8_t>(n <= 10 ? scan::F1 + n - 1 : scan::F11 + n - 11)); }
inline std::string shiftF(int n) { return extendedKey(static_cast<std::uint8_t>(scan::ShiftF1 + n - 1)); }

// One sound as the generator received it: the schedule time of the handover
// and the whole screen at that moment.
struct Handover {
  Periods at = 0;
  ScheduledSound sound;
  std::string screen;
};

// Logs every handover; lets a test act at the n-th one (0-based), at the moment
// the program hands it over, for state that no key can reach.
class HandoverLog final : public SoundOutput {
 public:
  HandoverLog(SimClock& clock, const Screen& screen) : clock_(clock), screen_(screen) {}
  void play(const ScheduledSound& s) override;
  void cut(Periods) override {}
  void finish(Periods) override {}

  std::vector<Handover> entries;
  std::function<void(std::size_t)> onHandover;

 private:
  SimClock& clock_;
  const Screen& screen_;
};

// The whole screen as one text, rows trimmed of trailing blanks.
std::string screenTextOf(const Screen& screen);

struct SimSession {
  SimSession();
  SimClock clock;
  SimTerminal terminal{clock};
  SoundTimeline sound;
  MemoryFiles files;
  Notices notices;
  Platform platform{clock, clock, terminal, files, notices};
  Station st{platform};
  HandoverLog handovers{clock, platform.display.screen};  // fed only after logHandovers()

  // Types the keys of `text`, one at each time from `at` on, `gap` apart.
  void typeText(Periods at, const std::string& text, Periods gap = 1);
  // Runs the program until it ends or the simulated world does; returns the
  // exit status, or -1 when the world ended first.
  int run(Periods limit = ticks(100000));
  std::string row(int r) const;  // row text with trailing blanks removed
  std::string screenText() const;
  // The end of the last sound on the timeline.
  Periods endOfSound() const;
  void logHandovers() { platform.sound.addOutput(handovers); }
  // Keys `ptt` with these times and scope from now on.
  void keyTransmitter(const PttTimes& times, PttScope scope, Periods retry = 2913);
  SimTransmitter ptt{clock};
};

// One line of the transmissions' transcript, its time stamps read "TIME" so
// that lines compare exactly, with the station's counts as they stood at its end.
struct TranscriptLine {
  std::string text;
  std::int16_t idCount = 0, burstCount = 0, speedCurrent = 0, unit = 0;
};

// A station whose transcript is gathered line by line; F10 is pressed the
// moment `stopWhen` says so of a line.
struct TranscriptSession {
  TranscriptSession();
  SimSession s;
  std::vector<TranscriptLine> lines;
  std::function<bool(const TranscriptLine&)> stopWhen;

  // Menu A at `at`, then on until stopWhen or the station time is over.
  int runFromMenuA(Periods at = ticks(200), Periods limit = ticks(2000000));
  std::vector<std::string> texts() const;
  // Index of the first line at or after `from` that is `text`, or -1.
  int find(const std::string& text, std::size_t from = 0) const;
  int count(const std::string& text) const;
};

// The line with its time stamps (hh:mm:ss) read "TIME".
std::string withoutTimes(std::string_view line);

// A station's files: the ID file holding `id`, and the ten practice files whose
// first lines are "QSO " and their names ("QSO 1B-5").
void addStationFiles(MemoryFiles& files, const std::string& id = "AB");

// Files whose opening presses F2, taken at the next step boundary, as if it had
// been pressed the moment the file was opened.
class HotKeyOnOpen final : public FileStore {
 public:
  explicit HotKeyOnOpen(MemoryFiles& files) : inner(files) {}
  std::unique_ptr<ByteReader> openRead(const std::string& name) override;
  std::string replace(const std::string& name, std::string_view bytes) override { return inner.replace(name, bytes); }
  std::string remove(const std::string& name) override { return inner.remove(name); }
  bool names(const std::string& name) override { return inner.names(name); }
  MemoryFiles& inner;
  Platform* platform = nullptr;
};

}  // namespace cw::test
