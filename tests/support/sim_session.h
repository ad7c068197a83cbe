#pragma once
// A whole station on the simulated machine, for tests of operator sessions.
#include <string>

#include "console/top_level.h"
#include "keyer/station.h"
#include "platform/sim.h"

namespace cw::test {

inline constexpr Periods ticks(double t) { return static_cast<Periods>(t * 32); }
// Schedule length in periods of a playSound duration, as the generator sounds it.
Periods soundPeriods(float ticks);

// F-keys and friends as the terminal delivers them.
inline std::string key(char c) { return std::string(1, c); }
inline std::string fkey(int n) { return extendedKey(static_cast<std::uint8_t>(n <= 10 ? scan::F1 + n - 1 : scan::F11 + n - 11)); }
inline std::string shiftF(int n) { return extendedKey(static_cast<std::uint8_t>(scan::ShiftF1 + n - 1)); }

struct SimSession {
  SimSession();
  SimClock clock;
  SimTerminal terminal{clock};
  SoundTimeline sound;
  MemoryFiles files;
  Platform io{clock, terminal, files};
  Station st{io};

  // Types the keys of `text`, one at each time from `at` on, `gap` apart.
  void typeText(Periods at, const std::string& text, Periods gap = 1);
  // Runs the program until it ends or the simulated world does; returns the
  // exit status, or -1 when the world ended first.
  int run(Periods limit = ticks(100000));
  std::string row(int r) const;  // row text with trailing blanks removed
  std::string screenText() const;
  // The sounds as (hz, length) from a start time on.
  Periods endOfSound() const;
};

}  // namespace cw::test
