// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sound system's output stream, as the paced clock above drives it: the
// RtAudio back end (ALSA, JACK) and the native PulseAudio one (PulseAudio and
// PipeWire's PulseAudio service) each live in one file behind this interface.
// Everything here is called from the program's one thread; a back end's own
// threads stay inside it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sound/sound_output.h"

namespace cw {

// How far ahead of the device the schedule is written, unless a back end says
// otherwise: far enough that a program woken up 100 ms late (descheduled on a
// busy machine) still hands every sound over in time, and in batches of half a
// second, so that the program wakes about twice a second while sound plays.
inline constexpr double kMarginSeconds = 0.2;
inline constexpr double kBatchSeconds = 0.5;
inline WriteAhead defaultWriteAhead() {
  return {periodsOfSeconds(kMarginSeconds), periodsOfSeconds(kBatchSeconds)};
}

// An output a sound system offers: its stable name (a PulseAudio sink name as
// `pactl list short sinks` prints it, an ALSA card as hw:CARD=id) and what it
// is called for people.
struct OutputInfo {
  std::string name;
  std::string description;
  bool isDefault = false;
  // A system service (the beacon's systemd unit, no login of its own) reaches
  // it: a sound card, not a login's sound server. Known when listed.
  bool unitReaches = false;
};

// The output `wanted` names: an output of exactly that name first, then the
// first whose name or description contains it. "" picks the default output.
std::optional<std::size_t> chooseOutput(const std::vector<OutputInfo>& outputs, const std::string& wanted);
// One line for a `wanted` that names nothing: what was asked and the choices.
std::string noSuchOutputLine(const std::string& system, const std::vector<OutputInfo>& outputs,
                             const std::string& wanted);
// One line an output: "  name (description)", default marked.
std::string outputLine(const OutputInfo& o);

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
    // The device answers: its word is recent. A frozen server says nothing,
    // and what it last said grows old.
    bool fresh = true;
    double quietSeconds = 0;  // since the device last answered
    double stillSeconds = 0;  // since the device's position last moved on, as it says
    std::uint64_t reach = 0;  // schedule sample: a sound handed over now may start here and still sound whole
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
  // How far ahead of reach the schedule is handed over to this device.
  virtual WriteAhead writeAhead() const { return defaultWriteAhead(); }
  // Sounds in time order, starting at or after what was handed over before.
  // A back end may keep them until flush(), so that it writes in large blocks.
  virtual void play(std::span<const ScheduledSound> sounds) = 0;
  // All sound stops at `at`: what the device holds past it is written over,
  // the fall of a sound cut short included. A cut close to reach is written at
  // once; a later one may wait for flush().
  virtual void cut(Periods at) = 0;
  // The program is about to sleep: everything handed over is written now.
  virtual void flush() {}
  // The program sleeps until real time reaches schedule sample `sample`, and
  // hands over nothing before then: a back end may move its reach on up to
  // there at once (a stream given a longer latency).
  virtual void sleepsUntil(std::uint64_t) {}
  // The device sounds behind real time (it stood still while real time went
  // on): from now on it sounds schedule sample `sample` where it stands, what
  // lies before it unheard.
  virtual void realign(std::uint64_t) {}
  // The program waits for input: what was handed over plays out, then the
  // stream may rest until the next sound.
  virtual void idle() = 0;
  // Lets go of a stream that failed or stalled; open() may follow.
  virtual void drop() = 0;
  // The program ends: silent at once, the stream closed.
  virtual void finish() = 0;
  // How often the device ran dry while the schedule still had sound for it.
  virtual std::uint64_t underflows() const = 0;
  // A descriptor that becomes readable when the device's state changes; -1
  // when the back end has none (the clock then sleeps on time alone).
  virtual int wakeFd() = 0;
};

}  // namespace cw
