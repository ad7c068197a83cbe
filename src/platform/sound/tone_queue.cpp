// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/tone_queue.h"

#include <algorithm>
#include <cmath>

namespace cw {

// The negated comparison also refuses NaN. Ticks become 22 periods each, rounded, then half as
// much again, with both steps capped at 65535: 1 tick gives 22, then 33; from 1986 ticks on the
// result stays 65535.
std::uint32_t soundLength(float ticks) {
  if (!(ticks >= 0.0f) || ticks > 65535.0f) throw SoundRefused("sound duration out of range");
  const double n = std::min(std::nearbyint(static_cast<double>(ticks) * 22.0), 65535.0);
  const auto whole = static_cast<std::uint32_t>(n);
  return std::min<std::uint32_t>(whole + whole / 2, 65535);
}

bool soundableFrequency(std::int16_t hz) { return hz == 0 || hz >= 37; }

void checkFrequency(std::int16_t hz) {
  if (!soundableFrequency(hz)) throw SoundRefused("sound frequency out of range");
}

static void dropEnded(std::deque<ScheduledSound>& sounds, Periods t) {
  while (!sounds.empty() && sounds.front().start + sounds.front().length <= t) sounds.pop_front();
}

// Simulates time without changing the queue; each pass recounts what plays and waits at t. With
// sounds over 0-100, 100-150 and 150-180 and now 10, t goes 99, 100, 149 and returns 149.
Periods queueMoment(const ToneQueue& q, Periods now) {
  Periods t = now;
  for (;;) {
    const ScheduledSound* playing = nullptr;
    int waiting = 0;
    for (const auto& s : q.sounds) {
      const Periods end = s.start + s.length;
      if (end <= t) continue;
      if (s.start <= t) playing = &s;
      else ++waiting;
    }
    const Periods playEnd = playing ? playing->start + playing->length : 0;
    if (waiting <= 1 && (!playing || t + 1 >= playEnd)) return t;
    if (playing && t + 1 < playEnd) {
      t = playEnd - 1;
    } else if (playing) {
      // In its last period, but more than one still waits: step over the boundary so the next
      // sound counts as playing.
      t = playEnd;
    } else {
      // Nothing plays yet more than one waits: the next one starts later.
      Periods next = ~Periods{0};
      for (const auto& s : q.sounds) if (s.start > t) next = std::min(next, s.start);
      t = next;
    }
  }
}

ScheduledSound enqueue(ToneQueue& q, Periods now, std::uint32_t length, std::int16_t hz) {
  dropEnded(q.sounds, now);
  // Starts back to back with the last sound, or at now if that has already ended.
  const ScheduledSound s{std::max(q.end, now), length, hz};
  q.sounds.push_back(s);
  q.end = s.start + s.length;
  return s;
}

void stopAll(ToneQueue& q, Periods now) {
  q.sounds.clear();
  // The minimum keeps an end already past; a later one would delay the next sound.
  q.end = std::min(q.end, now);
}

}  // namespace cw
