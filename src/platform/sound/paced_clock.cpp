// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/paced_clock.h"

#include <algorithm>

#include "platform/abandon.h"

namespace cw {

namespace {

const char* const kNoDevice = "No sound device: the station runs silent, timing kept by the system clock.";
const char* const kDeviceLost = "Sound device lost: the station runs silent, timing kept by the system clock.";
const char* const kRanDry = "Sound device ran dry while sound was scheduled: the sound had a gap.";

// A device whose position has not moved on for this long no longer paces
// the schedule: real time goes on without it.
constexpr double kStillSeconds = 1.0;
// A device that sounds is looked at at least this often: well within the
// time after which one that stopped is let go (and a keyed PTT line unkeys
// itself), and seldom enough for the program to sleep a whole batch of the
// schedule.
constexpr double kLookAtSoundingSeconds = 1.5;
// The device is asked where it stands at most this often between sleeps.
constexpr auto kLookEvery = std::chrono::milliseconds(20);
// Sounds kept for one hand-over at most.
constexpr std::size_t kLongestBatch = 256;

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
    : backend_(backend), pacer_(pacer), notices_(notices), settings_(settings), ahead_(backend.writeAhead()) {
  const SteadyTime t0 = pacer_.now();
  anchorTime_ = t0;
  heardAt_ = t0;
  backend_.open();
  SoundBackend::Progress pr = backend_.progress();
  while (pr.state == SoundBackend::State::Opening) {
    const SteadyTime t = pacer_.now();
    if (t - t0 >= settings_.firstOpenLimit) break;
    const timespec ts = toTimespec(seconds(t0 + settings_.firstOpenLimit - t));
    pacer_.sleep(&ts, backend_.wakeFd());
    pr = backend_.progress();
  }
  const SteadyTime t = pacer_.now();
  anchorTime_ = t;
  heardAt_ = t;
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

void PacedClock::lose(SteadyTime since, const std::string& why) {
  if (lost_) return;
  backend_.drop();
  lost_ = true;
  ++losses_;
  const SteadyTime t = pacer_.now();
  // Away since the device last moved on or answered, not since it was seen to be.
  lostSince_ = std::min(since, t);
  tries_ = 0;
  nextTry_ = t + settings_.retryFirst;
  following_ = false;
  postNotice(notices_, why);
}

void PacedClock::maintain(SteadyTime t, SoundBackend::Progress& pr) {
  using State = SoundBackend::State;
  const auto ago = [&](double s) { return t - std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(s)); };
  if (!lost_) {
    if (pr.state != State::Ready) {
      lose(following_ ? lastWord_ : t, kDeviceLost);
    } else if (pr.advancing && !pr.fresh) {
      // A frozen server: it says nothing more. The schedule does not wait for it.
      lose(ago(pr.quietSeconds), kDeviceLost);
    } else if (pr.advancing && pr.stillSeconds * 1000 > double(settings_.stallLimit.count())) {
      // A device that answers but stopped taking samples.
      lose(ago(pr.stillSeconds), kDeviceLost);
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
    following_ = false;
    const auto away = static_cast<long long>(seconds(t - lostSince_) + 0.5);
    postNotice(notices_, std::string(everOpen_ ? "Sound device back after " : "Sound device ready after ") +
                             std::to_string(away) + " s.");
    everOpen_ = true;
  }
}

void PacedClock::update() {
  const SteadyTime t = pacer_.now();
  lastLook_ = t;
  SoundBackend::Progress pr = backend_.progress();
  maintain(t, pr);
  sounding_ = !lost_ && pr.advancing;
  if (!lost_) {
    const std::uint64_t dry = backend_.underflows();
    if (dry != seenUnderflows_) {
      seenUnderflows_ = dry;
      if (!dryNoticed_) postNotice(notices_, kRanDry);
      dryNoticed_ = true;
    }
  }
  if (!lost_ && pr.advancing && pr.fresh && pr.stillSeconds < kStillSeconds) {
    Periods device = periodAtOrAfter(pr.reach, rate_);
    // Back from a stretch in which it said nothing or stood still, while real
    // time went on: a device that sounds behind it now is set to where real
    // time stands, so that the schedule keeps its times. What lay between is
    // not heard.
    if (!following_ && started_ && device + ahead_.margin < now_) {
      backend_.realign(sampleAt(now_, rate_));
      pr = backend_.progress();
      device = periodAtOrAfter(pr.reach, rate_);
    }
    lastReach_ = pr.reach;
    lastWord_ = t;
    following_ = true;
    // The period sounding now: the one before the first not yet reached.
    const Periods heard = periodAtOrAfter(pr.heard, rate_);
    heard_ = heardFrom_ = std::max(heard_, std::min(std::max(now_, device), heard > 0 ? heard - 1 : 0));
    heardAt_ = t;
    // The device paces: real time stands where it says, and steady pacing
    // goes on from there should it fall silent.
    anchorNow_ = device;
    anchorTime_ = t;
    now_ = std::max(now_, anchorNow_);
    return;
  }
  following_ = false;
  if (started_) now_ = std::max(now_, anchorNow_ + periodsIn(t - anchorTime_));
}

void PacedClock::started() {
  if (started_) return;
  started_ = true;
  // The schedule starts with its first sound: real time reaches it a margin
  // after it is handed over, so that the first sounds too are written ahead.
  anchorNow_ = now_;
  anchorTime_ = pacer_.now() + std::chrono::duration_cast<SteadyTime::duration>(
                                   std::chrono::duration<double>(double(ahead_.margin) * kPeriodSeconds));
}

void PacedClock::checkTimeout() {
  if (!lost_ || timedOut_ || settings_.deviceTimeout.count() == 0) return;
  const auto away = pacer_.now() - lostSince_;
  if (away < settings_.deviceTimeout) return;
  timedOut_ = true;
  postNotice(notices_, "No sound device for " + std::to_string(settings_.deviceTimeout.count()) +
                           " s: the station ends to be started again.");
  throw Abandon{Abandon::Reason::DeviceGone, kDeviceGoneStatus};
}

SteadyTime PacedClock::serviceAt() const {
  // An open under way says when it is done through the back end's descriptor;
  // past its limit it is given up.
  if (opening_) return openStarted_ + settings_.openLimit + std::chrono::milliseconds(1);
  return nextTry_;
}

void PacedClock::beforeSleep() {
  // Everything handed over reaches the device before the program sleeps:
  // one write for the whole batch. A stream that starts with it is looked at
  // anew, so that the sleep goes by what it says.
  handOver();
  if (!lost_) backend_.flush();
  update();
}

void PacedClock::sleep(double s) {
  if (lost_ && retry_) s = std::min(s, std::max(0.0, seconds(serviceAt() - pacer_.now())));
  // A device that sounds is looked at this often at least, so that one that
  // stops is seen in time.
  if (sounding_) s = std::min(s, kLookAtSoundingSeconds);
  const timespec ts = toTimespec(s);
  pacer_.sleep(&ts, backend_.wakeFd());
  update();
}

Periods PacedClock::now() {
  // Asked before every sound: the device's word of a moment ago will do, real
  // time having moved on from it since.
  const SteadyTime t = pacer_.now();
  if (started_ && t - lastLook_ < kLookEvery) {
    now_ = std::max(now_, anchorNow_ + periodsIn(t - anchorTime_));
    return now_;
  }
  update();
  return now_;
}

void PacedClock::waitUntil(Periods t) {
  checkTimeout();
  started();
  beforeSleep();
  if (now_ >= t) return;
  if (!lost_) {
    backend_.sleepsUntil(sampleAt(t, rate_));
    update();
    if (now_ >= t) return;
  }
  // Real time moves on at its own pace whoever says where it stands; a little
  // past, not before.
  sleep(double(t - now_) * kPeriodSeconds + 20e-6);
}

Periods PacedClock::playedOut() {
  now();
  const SteadyTime t = pacer_.now();
  // Without a stream nothing is held: what is heard is where real time
  // stands. While it sounds, what is heard moves on in real time from where
  // the device last said it stood. Up to now, but not what starts now: a
  // device that starts a stream sounds it only after its pre-roll.
  const Periods upTo = now_ > 0 ? now_ - 1 : 0;
  heard_ = std::max(heard_, std::min(upTo, sounding_ ? heardFrom_ + periodsIn(t - heardAt_) : upTo));
  return heard_;
}

void PacedClock::waitUntilPlayed(Periods t) {
  checkTimeout();
  started();
  beforeSleep();
  const Periods heard = playedOut();
  if (heard >= t) return;
  // What is heard moves on in real time; looked at every second at least.
  sleep(std::min(double(t - heard) * kPeriodSeconds + 200e-6, 1.0));
}

void PacedClock::waitForInput() {
  checkTimeout();
  update();
  const SteadyTime wall = pacer_.now();
  double limit = -1;  // none
  // What was handed over still sounds: wake when it has, so the stream can rest.
  if (!lost_ && started_ && scheduleEnd_ > now_) limit = double(scheduleEnd_ - now_) * kPeriodSeconds + 0.02;
  if (!lost_) {
    handOver();
    backend_.flush();
    backend_.idle();
  }
  if (lost_ && retry_) {
    const double next = std::max(0.0, seconds(serviceAt() - wall));
    limit = limit < 0 ? next : std::min(limit, next);
  }
  const int fd = backend_.wakeFd();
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
  if (lost_) return;
  // Handed to the back end a batch at a time, before the program sleeps.
  toPlay_.push_back(sound);
  if (toPlay_.size() >= kLongestBatch) handOver();
}

void PacedClock::handOver() {
  if (!lost_ && !toPlay_.empty()) backend_.play(toPlay_);
  toPlay_.clear();
}

void PacedClock::cut(Periods at) {
  if (finished_) return;
  scheduleEnd_ = std::min(scheduleEnd_, at);
  handOver();
  if (!lost_) backend_.cut(at);
}

void PacedClock::finish(Periods at) {
  if (finished_) return;
  cut(at);
  finished_ = true;
  backend_.finish();
}

}  // namespace cw
