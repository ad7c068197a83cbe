#pragma once
// A whole station on the simulated machine, for tests of operator sessions.
#include <cstddef>
#include <functional>
#include <string>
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
  Platform io{clock, clock, terminal, files, notices};
  Station st{io};
  HandoverLog handovers{clock, io.screen};  // fed only after logHandovers()

  // Types the keys of `text`, one at each time from `at` on, `gap` apart.
  void typeText(Periods at, const std::string& text, Periods gap = 1);
  // Runs the program until it ends or the simulated world does; returns the
  // exit status, or -1 when the world ended first.
  int run(Periods limit = ticks(100000));
  std::string row(int r) const;  // row text with trailing blanks removed
  std::string screenText() const;
  // The end of the last sound on the timeline.
  Periods endOfSound() const;
  void logHandovers() { io.outputs.push_back(&handovers); }
  // Keys `ptt` with these times and scope from now on.
  void keyTransmitter(const KeyingTimes& times, KeyingScope scope, Periods retry = 2913);
  SimTransmitter ptt{clock};
};

}  // namespace cw::test
