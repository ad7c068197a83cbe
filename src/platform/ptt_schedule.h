// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Push-to-talk in schedule time. The layers above say where the PTT is asked
// for and where it ends; the transmitter is keyed `lead` before the first
// sound that follows, unkeyed `tail` after the last sound heard has left the
// device, never keyed longer than `limit` in one stretch, and never without
// sound. Every moment is a schedule time, applied when the output reaches it
// (Clock::playedOut), so the PTT follows what is heard, not what is queued.
// The line is asked for and its answer read back (PttLine), never waited
// for: a port that is slow or does not answer changes nothing of the schedule.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/clock/sound_period.h"
#include "platform/notices.h"

namespace cw {

class PttLine;

struct PttTimes {
  Periods lead = 0;   // keyed this long before the first sound; silence plays meanwhile
  Periods tail = 0;   // unkeyed this long after the last sound has played
  Periods limit = 0;  // longest stretch keyed; 0 for none
  Periods rest = 0;   // unkeyed this long at the limit, the sound muted
};

// The PTT asked for from `from` to `to` (kNever while open). With a limit it
// repeats: keyed for `limit`, then unkeyed and muted for `rest`, then keyed
// again and still muted for `lead`, all on the schedule's own time, so the
// schedule goes on as if it were keyed throughout.
struct KeyedSpan {
  Periods from = 0;
  Periods to = kNever;
};

// The spans and the switch, as the PTT and the muting read them.
struct PttSpans {
  PttTimes times;
  std::deque<KeyedSpan> spans;   // in time order, not yet over
  // The control operator's switch: the sound muted from `inhibitFrom` (an
  // output time: what was heard when it was thrown) to a lead after
  // `releasedAt` (a schedule time: what is handed over next).
  Periods inhibitFrom = kNever;
  Periods releasedAt = kNever;
};

bool keyedAt(const PttSpans& s, Periods t);
bool limitMutedAt(const PttSpans& s, Periods t);
// The switch alone: PTT held off at t, and the sound muted at t.
bool inhibitedAt(const PttSpans& s, Periods t);
bool inhibitMutedAt(const PttSpans& s, Periods t);
// The next moment after t at which the limit's muting, or the switch's, may change.
Periods nextLimitMuteEdge(const PttSpans& s, Periods t);
Periods nextInhibitEdge(const PttSpans& s, Periods t);
// Where the switch's muting ends: a lead after the release; kNever while inhibited.
Periods inhibitMuteEnd(const PttSpans& s);

// The PTT line's state, in the words the station's views use. Without a line
// the switch is still asked of inhibited().
enum class PttState { NoLine, Off, Keyed, Failed, Inhibited };

class PttSchedule {
 public:
  explicit PttSchedule(Notices& notices) : notices_(notices) {}
  PttSchedule(const PttSchedule&) = delete;
  PttSchedule& operator=(const PttSchedule&) = delete;

  // The line it keys, with its times: a failed port is tried again every
  // `retry`, a keyed one set again as often; a request unanswered for
  // `answerWithin` (0: `retry`) is a failed port.
  void attach(PttLine& line, const PttTimes& times, Periods retry, Periods answerWithin = 0);
  bool hasLine() const { return line_ != nullptr; }

  // --- the flow's side --------------------------------------------------------
  // The PTT is asked for from `start` (where the queue ends), unless the
  // transmitter is still keyed from a stretch that ended at or after it (then
  // it simply stays keyed). Nested begins count. Returns the lead of silence to
  // queue before the first sound, 0 for none; leadQueued() then says where it ends.
  Periods begin(Periods start);
  void leadQueued(Periods end) { leadEnd_ = end; }
  // Where a cut of all sound may fall at the earliest: a lead just queued is spared.
  Periods leadEnd() const { return leadEnd_; }
  // Ends `tail` after `heardEnd` (the end of the last sound queued that is
  // heard: the silences that close a keyed text are not waited for), or after
  // the lead when nothing was heard.
  void end(Periods heardEnd) noexcept;
  // All sound was cut: the tail runs from what is still heard.
  void cut(Periods heardEnd) noexcept;
  // PTT off now, every span forgotten: the program ends. `heard` is where the output stands.
  void drop(Periods heard) noexcept;
  // Asks for the line as the spans ask at `heard`, and takes the port's
  // answers; says a limit, a lost sound, a failed port once, and a port that
  // answers again. Keyed with sound, the line is told to unkey itself a tail
  // and a margin after `now` (real time) unless told again: a flow that stops
  // coming here leaves no carrier on the air.
  void service(Periods heard, bool soundAvailable, std::chrono::steady_clock::time_point now);
  // The next output time at which service() has something to do, or kNever.
  Periods nextMoment(Periods heard) const;

  // The control operator's switch. Inhibited at `heard`: PTT off now, every
  // output muted from there on, the schedule going on; false when it already was.
  bool inhibit(Periods heard);
  // Released: what is handed over from `next` on is heard, PTT keyed again for
  // it with a new lead. False when it was not inhibited.
  bool release(Periods next);

  // --- questions --------------------------------------------------------------
  PttState state() const;
  bool inhibited() const { return inhibited_; }
  // Output time keyed so far, the stretch keyed at `heard` included.
  Periods keyedPeriods(Periods heard) const;
  // How often the port failed.
  std::uint64_t failures() const { return failures_; }
  // The muting's questions: whether the sound is muted at t, and the next
  // moment after t at which that may change; whether anything mutes [from, to).
  bool mutedAt(Periods t) const;
  Periods nextMuteChange(Periods t) const;
  bool mutesWithin(Periods from, Periods to) const;
  const PttSpans& spans() const { return s_; }

 private:
  void lineIs(bool on, Periods t);
  void portFailed(const std::string& problem, Periods t);
  void takeAnswer(Periods t);
  void askFor(bool on, Periods t);
  Periods retryPeriod() const;
  Periods answerBound() const;

  Notices& notices_;
  PttLine* line_ = nullptr;  // none: no PTT, the schedule as without one
  PttSpans s_;
  Periods retry_ = 0;
  Periods answerWithin_ = 0;

  int depth_ = 0;                 // begins not yet ended
  bool lineOn_ = false;           // as the port last confirmed it
  bool failed_ = false;           // the port failed, or does not answer: its state is not known
  bool askedOn_ = false;          // as last asked for
  bool busy_ = false;             // a request is under way
  std::uint64_t answered_ = 0;    // the last answer taken
  std::uint64_t unkeyedByItself_ = 0;  // as the line last said
  Periods askedAt_ = 0;           // when the port took up the request under way, as near as the flow knows
  Periods retryAt_ = 0;
  Periods checkAt_ = 0;           // keyed, PTT is set again then, so that a port gone is found
  Periods leadEnd_ = 0;
  bool soundLostSaid_ = false;
  Periods restSaid_ = kNever;     // the start of the last rest that was said
  bool inhibited_ = false;
  Periods keyedTotal_ = 0;
  Periods keyedSince_ = 0;        // while lineOn_: since when
  std::uint64_t failures_ = 0;
};

}  // namespace cw
