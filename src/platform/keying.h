// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Push-to-talk in schedule time. The layers above say where keying begins and
// ends; the transmitter is keyed `lead` before the first sound that follows,
// unkeyed `tail` after the last sound heard has left the device, never keyed longer
// than `limit` in one stretch, and never without sound. Every moment is a
// schedule time, applied when the output reaches it (Clock::playedOut), so the
// keying follows what is heard, not what is queued. The line is asked for and
// its answer read back (PttLine), never waited for: a port that is slow or
// does not answer changes nothing of the schedule.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/clock/sound_period.h"
#include "platform/sound/sound_output.h"

namespace cw {

class PttLine;
struct Platform;

inline constexpr Periods kNever = ~Periods{0};

struct KeyingTimes {
  Periods lead = 0;   // keyed this long before the first sound; silence plays meanwhile
  Periods tail = 0;   // unkeyed this long after the last sound has played
  Periods limit = 0;  // longest stretch keyed; 0 for none
  Periods rest = 0;   // unkeyed this long at the limit, the sound muted
};

// Keying asked for from `from` (PTT on) to `to` (PTT off; kNever while open).
// With a limit it repeats: keyed for `limit`, then unkeyed and muted for `rest`,
// then keyed again and still muted for `lead`, all on the schedule's own time,
// so the schedule goes on as if it were keyed throughout.
struct KeyedSpan {
  Periods from = 0;
  Periods to = kNever;
};

struct PttState {
  PttLine* transmitter = nullptr;  // none: no PTT, the schedule as without one
  KeyingTimes times;
  std::function<bool()> soundAvailable;  // none: always; no carrier is keyed without sound
  Periods retry = 0;                     // a failed port is tried again this often, a keyed one checked
  Periods answerWithin = 0;              // a request unanswered this long is a failed port; 0: `retry`

  int depth = 0;                 // begins not yet ended
  std::deque<KeyedSpan> spans;   // in time order, not yet over
  bool lineOn = false;           // as the port last confirmed it
  bool failed = false;           // the port failed, or does not answer: its state is not known
  bool askedOn = false;          // as last asked for
  bool busy = false;             // a request is under way
  std::uint64_t answered = 0;    // the last answer taken
  Periods askedAt = 0;           // when the port took up the request under way, as near as the flow knows
  Periods retryAt = 0;
  Periods checkAt = 0;           // keyed, PTT is set again then, so that a port gone is found
  Periods leadEnd = 0;           // a cut of all sound spares the lead queued last
  bool soundLostSaid = false;
  Periods restSaid = kNever;     // the start of the last rest that was said

  // The control operator's switch. Inhibited, the transmitter is unkeyed and
  // every output muted from `inhibitFrom` (an output time: what was heard when
  // it was thrown) on; released, it may be keyed again from `releasedAt` (a
  // schedule time: what is handed over next), the sound muted a lead longer so
  // that PTT leads it as after a rest. The schedule never moves for it.
  bool inhibited = false;
  Periods inhibitFrom = kNever;
  Periods releasedAt = kNever;

  // Figures of the keying, for the metrics: output time keyed in all, and how
  // often the port failed.
  Periods keyedTotal = 0;
  Periods keyedSince = 0;        // while lineOn: since when
  std::uint64_t failures = 0;
};

// Keying begins where the queue ends: PTT on there and `lead` of silence
// queued, unless the transmitter is still keyed from keying that ended at or
// after that moment (then it simply stays keyed). Nested begins count.
void beginKeying(Platform& p);
// Keying ends `tail` after the end of the last sound queued that is heard (the
// silences that close a keyed text are not waited for), or after the lead
// when nothing was heard.
void endKeying(Platform& p) noexcept;
// PTT off now, every span forgotten: the program ends.
void dropKeying(Platform& p) noexcept;
// All sound was cut (Muting::cut): the tail runs from what is still heard.
void keyingCut(Platform& p) noexcept;

// Asks for the line as the spans ask at the time the output has reached, and
// takes the port's answers; says a limit, a lost sound, a failed port once,
// and a port that answers again. Run at every step boundary and wait.
void serviceKeying(Platform& p);
// The next output time at which serviceKeying has something to do, or kNever.
Periods nextKeyingMoment(Platform& p);

// The control operator's switch, with or without a transmitter to key.
// Inhibits at once, where the output stands: PTT off now, what every output
// holds from there on dropped, and everything handed over later muted; the
// schedule goes on. Nothing when already inhibited.
void inhibitTransmitter(Platform& p);
// Released: what is handed over from now on is heard, PTT keyed again for it
// with a new lead. Nothing when not inhibited.
void releaseTransmitter(Platform& p);
// Output time keyed so far, the stretch keyed now included, in periods.
Periods keyedPeriods(Platform& p);

// --- the spans alone, for the above and for tests --------------------------
bool keyedAt(const PttState& s, Periods t);
bool mutedAt(const PttState& s, Periods t);
// The switch alone: PTT held off at t, and the sound muted at t.
bool inhibitedAt(const PttState& s, Periods t);
bool inhibitMutedAt(const PttState& s, Periods t);
// The next moment after t at which the limit's muting, or the switch's, may change.
Periods nextMuteEdge(const PttState& s, Periods t);
Periods nextInhibitEdge(const PttState& s, Periods t);
// Where the switch's muting ends: a lead after the release; kNever while inhibited.
Periods inhibitMuteEnd(const PttState& s);

}  // namespace cw
