// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/muting.h"

#include <algorithm>

namespace cw {

// Splits sounds at the edges of the PTT's muting and passes the pieces to every output, keeping
// the end of the last audible one, which a cut can only pull back.
void Muting::hand(const ScheduledSound& sound) {
  if (!isSilent(sound.hz) && sound.length > 0) heardEnd_ = sound.start + sound.length;
  for (auto* out : outputs_) out->play(sound);
}

void Muting::play(const ScheduledSound& s) {
  const Periods end = s.start + s.length;
  if (isSilent(s.hz) || !ptt_.mutesWithin(s.start, end)) {
    hand(s);
    return;
  }
  const auto edge = [&](Periods t) { return std::min(ptt_.nextMuteChange(t), end); };
  Periods t = s.start;
  while (t < end) {
    const bool quiet = ptt_.mutedAt(t);
    Periods next = edge(t);
    while (next < end && ptt_.mutedAt(next) == quiet) next = edge(next);
    // The pieces join without gaps: a tone from 100 to 200, muted from 130 to 160, goes out as
    // tone, silence and tone of 30, 30 and 40 periods.
    hand({t, static_cast<std::uint32_t>(next - t), quiet ? silenceHz : s.hz});
    t = next;
  }
}

void Muting::cut(Periods at) {
  heardEnd_ = std::min(heardEnd_, at);
  for (auto* out : outputs_) out->cut(at);
}

void Muting::settle(Periods at) {
  for (auto* out : outputs_) out->settle(at);
}

void Muting::finish(Periods at) {
  for (auto* out : outputs_) out->finish(at);
}

}  // namespace cw
