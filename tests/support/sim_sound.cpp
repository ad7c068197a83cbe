// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sim_sound.h"

#include <algorithm>

namespace cw {

void SimPacer::sleep(const timespec* timeout, int) {
  const double s = timeout ? double(timeout->tv_sec) + double(timeout->tv_nsec) * 1e-9 : inputAfter;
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
  if (frozen && wasFrozen_) return frozenAt_;
  const double s = std::chrono::duration<double>(t - segmentTime_).count();
  return std::min(end_, segmentStart_ + static_cast<std::uint64_t>(std::max(0.0, s) * 48000));
}

SoundBackend::Progress SimBackend::progress() {
  if (state_ == State::Opening && pacer_.now() >= readyAt_) state_ = available ? State::Ready : State::Lost;
  Progress p;
  p.state = state_;
  if (state_ != State::Ready || !sounding_) return p;
  if (frozen && !wasFrozen_) {
    frozenAt_ = position(pacer_.now());
    wasFrozen_ = true;
  }
  const std::uint64_t at = position(pacer_.now());
  p.reach = p.firm = at;
  p.advancing = at < end_;
  if (!p.advancing) sounding_ = false;
  return p;
}

void SimBackend::play(const ScheduledSound& s) {
  played.push_back(s);
  if (state_ != State::Ready) return;
  if (!sounding_) {
    sounding_ = true;
    segmentStart_ = sampleAt(s.start, 48000);
    segmentTime_ = pacer_.now();
  }
  end_ = sampleAt(s.start + s.length, 48000);
}

void SimBackend::cut(Periods at) {
  cuts.push_back(at);
  sounding_ = false;
}

void SimBackend::drop() {
  ++drops;
  state_ = State::Lost;
  sounding_ = false;
}

}  // namespace cw
