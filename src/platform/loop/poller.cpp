// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loop/poller.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace cw {

namespace {

timespec until(SteadyTime from, SteadyTime to) {
  const auto ns = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count(), 0);
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

SteadyTime after(SteadyTime from, const timespec& t) {
  // Years are as good as never, and keep the sum in range.
  constexpr time_t kLongest = time_t{1} << 30;
  return from + std::chrono::duration_cast<SteadyTime::duration>(std::chrono::seconds(std::min(t.tv_sec, kLongest)) +
                                                                   std::chrono::nanoseconds(t.tv_nsec));
}

}  // namespace

SteadyTime Poller::now() { return std::chrono::steady_clock::now(); }

Poller::Watched* Poller::find(int fd) {
  for (Watched& w : watched_) if (w.fd == fd) return &w;
  return nullptr;
}

void Poller::watch(int fd) {
  if (fd < 0) return;
  if (Watched* w = find(fd)) {
    w->reading = true;
    return;
  }
  watched_.push_back({fd});
}

void Poller::attach(PollSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void Poller::detach(PollSource& source) { std::erase(sources_, &source); }

void Poller::wantRoom(int fd, bool on) {
  if (fd < 0) return;
  Watched* w = find(fd);
  if (!w) {
    if (!on) return;
    watched_.push_back({fd, false});
    w = &watched_.back();
  }
  w->writing = on;
}

bool Poller::takeReadable(int fd) {
  Watched* w = find(fd);
  if (!w) return false;
  const bool was = w->readable;
  w->readable = false;
  return was;
}

bool Poller::takeRoom(int fd) {
  Watched* w = find(fd);
  if (!w) return false;
  const bool was = w->room;
  w->room = false;
  return was;
}

void Poller::sleep(const timespec* timeout, int fd) {
  ++sleeps_;
  const SteadyTime start = now();
  // The sleep ends by the earliest of: the timeout, the loop's latest moment,
  // a source's own moment.
  SteadyTime end = kNoTime;
  if (timeout) end = after(start, *timeout);
  if (latest_) end = std::min(end, *latest_);
  std::vector<pollfd> set;
  set.reserve(watched_.size() + 1);
  std::vector<std::size_t> which;  // the watched entry of each of set's first ones
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    const Watched& w = watched_[i];
    const short events = static_cast<short>((w.reading ? POLLIN : 0) | (w.writing ? POLLOUT : 0));
    if (w.gone || events == 0) continue;
    set.push_back({w.fd, events, 0});
    which.push_back(i);
  }
  const std::size_t own = set.size();
  if (fd >= 0) set.push_back({fd, POLLIN, 0});
  // Each source's descriptors follow, from firsts[i] to firsts[i + 1].
  const std::vector<PollSource*> sources = sources_;
  std::vector<std::size_t> firsts;
  firsts.reserve(sources.size() + 1);
  for (PollSource* s : sources) {
    firsts.push_back(set.size());
    end = std::min(end, s->prepare(set, start));
  }
  firsts.push_back(set.size());
  if (set.empty() && end == kNoTime) {
    const timespec second{1, 0};  // nothing left to wake on: callers loop
    ::nanosleep(&second, nullptr);
    return;
  }
  timespec limit{};
  if (end != kNoTime) limit = until(start, end);
  const int n = ::ppoll(set.data(), set.size(), end != kNoTime ? &limit : nullptr, nullptr);
  if (n < 0) {
    for (pollfd& p : set) p.revents = 0;  // a signal: nothing was found
  }
  for (std::size_t i = 0; n > 0 && i < own; ++i) {
    Watched& w = watched_[which[i]];
    const short got = set[i].revents;
    if (got & POLLIN) w.readable = true;
    if (got & POLLOUT) w.room = true;
    if ((got & (POLLHUP | POLLERR | POLLNVAL)) && !(got & POLLIN)) {
      // A writer's next write says what became of its reader; anything else
      // that hung up would end every sleep at once.
      if (w.writing) w.room = true;
      w.gone = true;
    }
  }
  if (n > 0 && own < firsts.front() && (set[own].revents & POLLIN)) {
    std::uint64_t count;
    [[maybe_unused]] const auto r = ::read(fd, &count, sizeof count);
  }
  const SteadyTime woke = sources.empty() ? start : now();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    sources[i]->dispatch(std::span<const pollfd>(set.data() + firsts[i], firsts[i + 1] - firsts[i]), woke);
  }
}

}  // namespace cw
