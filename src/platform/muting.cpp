// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/muting.h"

#include <algorithm>

namespace cw {

void Muting::hand(const ScheduledSound& sound) {
  if (!isSilent(sound.hz) && sound.length > 0) heardEnd_ = sound.start + sound.length;
  for (auto* out : outputs_) out->play(sound);
}

void Muting::play(const ScheduledSound& s) {
  const PttState& k = keying_;
  const Periods end = s.start + s.length;
  const bool cycles = k.transmitter && k.times.limit > 0;
  const bool switched = end > k.inhibitFrom && s.start < inhibitMuteEnd(k);
  if (isSilent(s.hz) || (!cycles && !switched)) {
    hand(s);
    return;
  }
  const auto muted = [&](Periods t) { return (cycles && mutedAt(k, t)) || inhibitMutedAt(k, t); };
  const auto edge = [&](Periods t) {
    return std::min({cycles ? nextMuteEdge(k, t) : kNever, nextInhibitEdge(k, t), end});
  };
  Periods t = s.start;
  while (t < end) {
    const bool quiet = muted(t);
    Periods next = edge(t);
    while (next < end && muted(next) == quiet) next = edge(next);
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
