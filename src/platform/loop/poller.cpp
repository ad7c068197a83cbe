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

void Poller::watch(int fd) {
  if (fd < 0) return;
  for (const Watched& w : watched_) if (w.fd == fd) return;
  watched_.push_back({fd});
}

void Poller::attach(PollSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void Poller::detach(PollSource& source) { std::erase(sources_, &source); }

bool Poller::takeReadable(int fd) {
  for (Watched& w : watched_) {
    if (w.fd != fd) continue;
    const bool was = w.readable;
    w.readable = false;
    return was;
  }
  return false;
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
    if (watched_[i].gone) continue;
    set.push_back({watched_[i].fd, POLLIN, 0});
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
    if (set[i].revents & POLLIN) {
      w.readable = true;
    } else if (set[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // A descriptor that hung up would end every sleep at once.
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
