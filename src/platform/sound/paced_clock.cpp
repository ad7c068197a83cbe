// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/paced_clock.h"

#include <algorithm>

#include "platform/abandon.h"

namespace cw {

namespace {

const char* const kNoDevice = "No sound device: the station runs silent, timing kept by the system clock.";
const char* const kDeviceLost = "Sound device lost: the station runs silent, timing kept by the system clock.";
const char* const kRanDry = "Sound device ran dry while sound was scheduled: the sound had a gap.";

double seconds(SteadyTime::duration d) { return std::chrono::duration<double>(d).count(); }

Periods periodsIn(SteadyTime::duration d) {
  const double s = seconds(d);
  return s <= 0 ? 0 : static_cast<Periods>(s / kPeriodSeconds);
}

timespec toTimespec(double s) {
  if (s < 0) s = 0;
  const auto ns = static_cast<std::int64_t>(s * 1e9);
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

PacedClock::PacedClock(SoundBackend& backend, Pacer& pacer, Notices& notices, const PaceSettings& settings)
    : backend_(backend), pacer_(pacer), notices_(notices), settings_(settings) {
  const SteadyTime t0 = pacer_.now();
  anchorTime_ = t0;
  backend_.open();
  SoundBackend::Progress pr = backend_.progress();
  while (pr.state == SoundBackend::State::Opening) {
    const SteadyTime t = pacer_.now();
    if (t - t0 >= settings_.firstOpenLimit) break;
    const timespec ts = until(t0 + settings_.firstOpenLimit, t);
    pacer_.sleep(&ts, backend_.wakeFd(~std::uint64_t{0}));
    pr = backend_.progress();
  }
  const SteadyTime t = pacer_.now();
  if (pr.state == SoundBackend::State::Ready) {
    everOpen_ = true;
    rate_ = backend_.rate();
    return;
  }
  if (pr.state == SoundBackend::State::Opening) backend_.drop();
  const std::string problem = backend_.problem();
  retry_ = backend_.worthRetrying();
  lost_ = true;
  lostSince_ = t;
  nextTry_ = t + settings_.retryFirst;
  postNotice(notices_, problem.empty() ? kNoDevice : problem);
}

timespec PacedClock::until(SteadyTime t, SteadyTime from) const { return toTimespec(seconds(t - from)); }

void PacedClock::lose(SteadyTime t, const std::string& why) {
  if (lost_) return;
  lost_ = true;
  lostSince_ = t;
  tries_ = 0;
  nextTry_ = t + settings_.retryFirst;
  // Steady pacing goes on from the device's last move.
  if (wasAdvancing_) {
    anchorNow_ = lastNow_;
    anchorTime_ = lastMove_;
  }
  wasAdvancing_ = false;
  postNotice(notices_, why);
}

void PacedClock::maintain(SteadyTime t, SoundBackend::Progress& pr) {
  using State = SoundBackend::State;
  if (!lost_) {
    if (pr.state != State::Ready) {
      backend_.drop();
      lose(t, kDeviceLost);
    } else if (pr.advancing && wasAdvancing_ && pr.reach == lastReach_ && t - lastMove_ > settings_.stallLimit) {
      // A frozen server, a device that stopped taking samples: its stream is let go.
      backend_.drop();
      lose(t, kDeviceLost);
    }
    if (lost_) pr = backend_.progress();
  }
  if (!lost_ || !retry_ || finished_) return;
  if (pr.state == State::Opening && t - openStarted_ > settings_.openLimit) {
    backend_.drop();
    pr = backend_.progress();
  }
  if (pr.state == State::Lost && t >= nextTry_) {
    ++tries_;
    nextTry_ = t + (tries_ < settings_.retriesAtFirst ? settings_.retryFirst : settings_.retryLater);
    openStarted_ = t;
    backend_.open();
    pr = backend_.progress();
  }
  opening_ = pr.state == State::Opening;
  if (pr.state == State::Ready) {
    lost_ = false;
    rate_ = backend_.rate();
    wasAdvancing_ = false;
    const auto away = static_cast<long long>(seconds(t - lostSince_) + 0.5);
    postNotice(notices_, std::string(everOpen_ ? "Sound device back after " : "Sound device ready after ") +
                             std::to_string(away) + " s.");
    everOpen_ = true;
  }
}

void PacedClock::update() {
  const SteadyTime t = pacer_.now();
  SoundBackend::Progress pr = backend_.progress();
  maintain(t, pr);
  if (!lost_) {
    const std::uint64_t dry = backend_.underflows();
    if (dry != seenUnderflows_) {
      seenUnderflows_ = dry;
      if (!dryNoticed_) postNotice(notices_, kRanDry);
      dryNoticed_ = true;
    }
  }
  if (!started_) return;
  if (!lost_ && pr.advancing) {
    if (!wasAdvancing_ || pr.reach != lastReach_) {
      lastReach_ = pr.reach;
      lastMove_ = t;
    }
    wasAdvancing_ = true;
    lastHeard_ = pr.heard;
    lastNow_ = std::max(lastNow_, periodAtOrAfter(pr.reach, rate_));
    anchorNow_ = lastNow_;
    anchorTime_ = t;
    return;
  }
  wasAdvancing_ = false;
  lastNow_ = std::max(lastNow_, anchorNow_ + periodsIn(t - anchorTime_));
}

void PacedClock::started() {
  if (started_) return;
  started_ = true;
  anchorNow_ = lastNow_;
  anchorTime_ = pacer_.now();
}

void PacedClock::checkTimeout() {
  if (!lost_ || timedOut_ || settings_.deviceTimeout.count() == 0) return;
  const auto away = pacer_.now() - lostSince_;
  if (away < settings_.deviceTimeout) return;
  timedOut_ = true;
  postNotice(notices_, "No sound device for " + std::to_string(settings_.deviceTimeout.count()) +
                           " s: the station ends to be started again.");
  throw Abandon{Abandon::Reason::DeviceGone, HotKey::F10, kDeviceGoneStatus};
}

SteadyTime PacedClock::serviceAt() const {
  // An open under way says when it is done through the back end's descriptor;
  // past its limit it is given up.
  if (opening_) return openStarted_ + settings_.openLimit + std::chrono::milliseconds(1);
  return nextTry_;
}

Periods PacedClock::now() {
  update();
  return lastNow_;
}

Periods PacedClock::earliestStart() {
  const Periods t = now();
  if (lost_) return t;
  const SoundBackend::Progress pr = backend_.progress();
  if (!pr.advancing) return t;
  return std::min(t, periodAtOrAfter(pr.firm, rate_));
}

void PacedClock::waitUntil(Periods t) {
  checkTimeout();
  started();
  update();
  if (lastNow_ >= t) return;
  const SteadyTime wall = pacer_.now();
  double ahead = 0;
  int fd = -1;
  if (!lost_ && wasAdvancing_) {
    // now() >= t once the device reaches just past t's first sample.
    const std::uint64_t first = t == 0 ? 0 : sampleAt(t - 1, rate_) + 1;
    ahead = double(first - std::min(first, lastReach_)) / rate_;
    fd = backend_.wakeFd(first);
    // With a descriptor that says when, the time is only a limit. Without one
    // the device is looked at every second at least, so a stall is seen in time.
    ahead = fd >= 0 ? ahead + 0.5 : std::min(ahead + 0.0005, 1.0);
  } else {
    ahead = double(t - lastNow_) * kPeriodSeconds + 20e-6;  // a little past, not before
    fd = backend_.wakeFd(~std::uint64_t{0});
  }
  if (lost_ && retry_) ahead = std::min(ahead, std::max(0.0, seconds(serviceAt() - wall)));
  const timespec ts = toTimespec(ahead);
  pacer_.sleep(&ts, fd);
  update();
}

Periods PacedClock::playedOut() {
  update();
  const SteadyTime t = pacer_.now();
  if (!lost_ && wasAdvancing_) {
    // The period sounding now: the one before the first not yet reached.
    const Periods p = periodAtOrAfter(lastHeard_, rate_);
    heard_ = std::max(heard_, std::min(lastNow_, p > 0 ? p - 1 : 0));
    heardAt_ = t;
    heardFrom_ = heard_;
  } else {
    // Without the device's word what is heard moves on in real time from where
    // it last stood, up to now but not what starts now: a device that starts
    // a stream sounds it only after its pre-roll.
    const Periods upTo = lastNow_ > 0 ? lastNow_ - 1 : 0;
    heard_ = std::max(heard_, std::min(upTo, heardFrom_ + periodsIn(t - heardAt_)));
  }
  return heard_;
}

void PacedClock::waitUntilPlayed(Periods t) {
  checkTimeout();
  started();
  const Periods heard = playedOut();
  if (heard >= t) return;
  if (lost_ || !wasAdvancing_) {
    waitUntil(t);
    return;
  }
  // What is heard moves on in real time; looked at every second at least.
  const timespec ts = toTimespec(std::min(double(t - heard) * kPeriodSeconds + 200e-6, 1.0));
  pacer_.sleep(&ts, -1);
  update();
}

void PacedClock::waitForInput() {
  checkTimeout();
  update();
  if (!lost_) backend_.idle();
  const SteadyTime wall = pacer_.now();
  double limit = -1;  // none
  // What was handed over still sounds: wake when it has, so the stream can rest.
  if (!lost_ && started_ && scheduleEnd_ > lastNow_) limit = double(scheduleEnd_ - lastNow_) * kPeriodSeconds + 0.02;
  if (lost_ && retry_) {
    const double next = std::max(0.0, seconds(serviceAt() - wall));
    limit = limit < 0 ? next : std::min(limit, next);
  }
  const int fd = backend_.wakeFd(~std::uint64_t{0});
  if (limit < 0) {
    pacer_.sleep(nullptr, fd);
  } else {
    const timespec ts = toTimespec(limit);
    pacer_.sleep(&ts, fd);
  }
  update();
}

void PacedClock::play(const ScheduledSound& sound) {
  if (finished_) return;
  started();
  scheduleEnd_ = std::max(scheduleEnd_, sound.start + sound.length);
  if (!lost_) backend_.play(sound);
}

void PacedClock::cut(Periods at) {
  if (finished_) return;
  scheduleEnd_ = std::min(scheduleEnd_, at);
  if (!lost_) backend_.cut(at);
}

void PacedClock::finish(Periods at) {
  if (finished_) return;
  cut(at);
  finished_ = true;
  backend_.finish();
}

}  // namespace cw
