// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sim_sound.h"

#include <algorithm>

namespace cw {

// Simulates a sound device against a time that moves only when the pacer sleeps or is told to
// pass. The back end keeps no running counter: it works out its position from a segment, a
// schedule sample and the time at which it sounds, at 48000 samples a second. play begins a
// segment when nothing is sounding, and realign or a thaw anchors it anew. progress is where a
// pending open completes and where a test's frozen and silent flags are noted, so their effect
// dates from that call.
void SimPacer::sleep(const timespec* timeout, int) {
  double s = timeout ? double(timeout->tv_sec) + double(timeout->tv_nsec) * 1e-9 : inputAfter;
  if (timeout && lateUpTo > 0) s += std::uniform_real_distribution<double>(0, lateUpTo)(random);
  // A sleep without a limit is listed as -1, though slept and the time still grow by inputAfter.
  sleeps.push_back(timeout ? s : -1);
  slept += s;
  pass(s);
}

void SimBackend::open() {
  ++opens;
  if (!available) {
    state_ = State::Lost;
    return;
  }
  sounding_ = false;
  if (opensAfter > 0) {
    state_ = State::Opening;
    readyAt_ = pacer_.now() + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(opensAfter));
  } else {
    state_ = State::Ready;
  }
}

std::uint64_t SimBackend::position(SteadyTime t) const {
  // The stored position counts only once progress has noted the freeze or silence.
  if ((frozen && wasFrozen_) || (silent && wasSilent_)) return frozenAt_;
  // Before its segment begins (a stream that starts after a rest) it stands
  // that far behind the segment's first sample.
  const double s = std::chrono::duration<double>(t - segmentTime_).count();
  // With segmentStart_ 48000 and the segment beginning half a second from now, this gives 24000.
  const double at = double(segmentStart_) + s * 48000;
  return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

void SimBackend::idle() {
  ++idles;
  // It rests only when everything handed over has been heard; the next play then starts a new
  // segment.
  if (rests && sounding_ && position(pacer_.now()) >= end_) sounding_ = false;
}

SoundBackend::Progress SimBackend::progress() {
  if (state_ == State::Opening && pacer_.now() >= readyAt_) state_ = available ? State::Ready : State::Lost;
  Progress p;
  p.state = state_;
  if (state_ != State::Ready || !sounding_) return p;
  const SteadyTime t = pacer_.now();
  if (!frozen && wasFrozen_) {
    // Thawed, it sounds on from where it stood: behind real time.
    segmentStart_ = frozenAt_;
    // Frozen at sample 48000 for two seconds, it goes on from 48000 now, two seconds behind.
    segmentTime_ = t;
    wasFrozen_ = false;
  }
  if (frozen && !wasFrozen_) {
    // Taken before wasFrozen_ is set, or position would return the old frozenAt_.
    frozenAt_ = position(t);
    stillSince_ = t;
    wasFrozen_ = true;
  }
  if (silent && !wasSilent_) {
    frozenAt_ = position(t);
    quietSince_ = t;
    wasSilent_ = true;
  }
  const std::uint64_t at = position(t);
  p.heard = at;
  p.reach = at + static_cast<std::uint64_t>(latency * 48000);
  p.advancing = true;
  p.fresh = !silent;
  const auto since = [&](SteadyTime from) { return std::chrono::duration<double>(t - from).count(); };
  p.quietSeconds = silent ? since(quietSince_) : 0;
  p.stillSeconds = frozen ? since(stillSince_) : 0;
  return p;
}

void SimBackend::play(std::span<const ScheduledSound> sounds) {
  played.insert(played.end(), sounds.begin(), sounds.end());
  if (state_ != State::Ready || sounds.empty()) return;
  // The last sound of the span gives its end; max keeps an earlier batch that reaches further.
  end_ = std::max(end_, sampleAt(sounds.back().start + sounds.back().length, 48000));
  if (!sounding_) {
    // The stream runs on from its first sound, as a device's does.
    sounding_ = true;
    segmentStart_ = sampleAt(sounds.front().start, 48000);
    segmentTime_ = pacer_.now() + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(startsAfter));
  }
}

void SimBackend::cut(Periods at) { cuts.push_back(at); }

void SimBackend::sleepsUntil(std::uint64_t sample) {
  sleptUntil.push_back(sample);
  const std::uint64_t heard = position(pacer_.now());
  if (!sounding_ || sample <= heard) return;
  // The latency never shrinks. Heard 48000 and asleep until 72000 is half a second: grows 0.2
  // gives at least 0.2, grows 1 at least 0.5.
  latency = std::max(latency, std::min(grows, double(sample - heard) / 48000));
}

void SimBackend::realign(std::uint64_t sample) {
  realigns.push_back(sample);
  segmentStart_ = sample;
  segmentTime_ = pacer_.now();
}

void SimBackend::drop() {
  ++drops;
  state_ = State::Lost;
  sounding_ = false;
  // Forgotten, so that a device still frozen after reopening has its position noted afresh.
  wasFrozen_ = wasSilent_ = false;
}

}  // namespace cw
