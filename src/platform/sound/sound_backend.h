// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sound system's output stream, as the paced clock above drives it: the
// RtAudio back end (ALSA, JACK) and the native PulseAudio one (PulseAudio and
// PipeWire's PulseAudio service) each live in one file behind this interface.
// Everything here is called from the program's one thread; a back end's own
// threads stay inside it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/sound_output.h"

namespace cw {

// An output a sound system offers: its stable name (a PulseAudio sink name as
// `pactl list short sinks` prints it, an ALSA card as hw:CARD=id) and what it
// is called for people.
struct OutputInfo {
  std::string name;
  std::string description;
  bool isDefault = false;
};

// The output `wanted` names: an output of exactly that name first, then the
// first whose name or description contains it. "" picks the default output.
std::optional<std::size_t> chooseOutput(const std::vector<OutputInfo>& outputs, const std::string& wanted);
// One line for a `wanted` that names nothing: what was asked and the choices.
std::string noSuchOutputLine(const std::string& system, const std::vector<OutputInfo>& outputs,
                             const std::string& wanted);
// One line an output: "  name  (description)", default marked.
std::string outputLine(const std::string& system, const OutputInfo& o);

class SoundBackend {
 public:
  enum class State : std::uint8_t {
    Lost,     // no stream: never opened, failed, or let go
    Opening,  // an open is under way; it ends Ready or Lost
    Ready,    // the stream takes the schedule
  };
  struct Progress {
    State state = State::Lost;
    // Ready and sounding the schedule: `reach` moves on with the device. While
    // nothing is left to sound the device does not measure time.
    bool advancing = false;
    std::uint64_t reach = 0;  // schedule sample: a sound handed over now starts here at the earliest
    std::uint64_t firm = 0;   // a sound handed over now may start here and still sound whole
    std::uint64_t heard = 0;  // schedule sample sounding at the output now (at most reach)
  };

  virtual ~SoundBackend() = default;
  // Starts opening the chosen output, anew after a loss; a back end that opens
  // at once is Ready or Lost on return.
  virtual void open() = 0;
  // Why the output could not be opened ("" when nothing was wrong), one line.
  virtual std::string problem() const = 0;
  // True when waiting for the output may help: it may appear (a server that
  // starts, a card plugged in); false for a request that can never work.
  virtual bool worthRetrying() const = 0;
  virtual std::uint32_t rate() const = 0;
  // The output playing, for status lines.
  virtual std::string outputName() const = 0;
  virtual Progress progress() = 0;
  // Sounds in time order, starting at or after what was handed over before.
  virtual void play(const ScheduledSound& s) = 0;
  // All sound stops at `at` (about now): what the device holds past it is dropped.
  virtual void cut(Periods at) = 0;
  // The program waits for input: what was handed over plays out, then the
  // stream may rest until the next sound.
  virtual void idle() = 0;
  // Lets go of a stream that failed or stalled; open() may follow.
  virtual void drop() = 0;
  // The program ends: silent at once, the stream closed.
  virtual void finish() = 0;
  // How often the device ran dry while the schedule still had sound for it.
  virtual std::uint64_t underflows() const = 0;
  // A descriptor that becomes readable when the device reaches `sample` or its
  // state changes; -1 when the back end has none (the clock then sleeps on time).
  virtual int wakeFd(std::uint64_t sample) = 0;
};

}  // namespace cw
