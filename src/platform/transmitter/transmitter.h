// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transmitter's push-to-talk line: keyed and unkeyed, nothing more. When
// and for how long it is keyed is decided above it (platform/ptt_schedule.h).
#include <chrono>
#include <cstdint>
#include <string>

namespace cw {

// The port itself. Its calls take as long as the port takes (a rig's CAT
// command, a rigctld's round trip), bounded by the port's own time-outs; only
// the port's thread makes them (ptt_worker.h).
class Transmitter {
 public:
  virtual ~Transmitter() = default;
  // Keys (on) or unkeys the transmitter: "" when done, else one line saying why
  // the port failed. After a failure the next call opens the port again first,
  // unless the port is still there and only did not answer in time.
  virtual std::string setPtt(bool on) = 0;
};

// What the port last answered, as the station's flow reads it.
struct PttAnswer {
  std::uint64_t asked = 0;     // requests made so far
  std::uint64_t answered = 0;  // the number of the last one answered; below `asked` while one is under way
  bool on = false;             // the line as that answer left it (unkeyed when it failed)
  std::string problem;         // why that request failed, or ""
  // How often the line unkeyed itself, its keyed time run out (keyedNoLaterThan).
  std::uint64_t unkeyedByItself = 0;
};

// The line as the station's flow drives it: it asks, the port answers in its
// own time, and neither call waits for the port.
class PttLine {
 public:
  virtual ~PttLine() = default;
  // Asks for the line keyed (on) or unkeyed. A request the port has not yet
  // taken up gives way to this one.
  virtual void ask(bool on) = 0;
  virtual PttAnswer answer() = 0;
  // Keyed, the line unkeys itself at `deadline` unless told a later one: a
  // station's flow that stops saying so (held up, hung) leaves no carrier on
  // the air. A line whose requests are answered at once needs none of it.
  virtual void keyedNoLaterThan(std::chrono::steady_clock::time_point) {}
};

}  // namespace cw
