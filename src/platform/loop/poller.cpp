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

bool longer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

SteadyTime Poller::now() { return std::chrono::steady_clock::now(); }

void Poller::watch(int fd) {
  if (fd < 0) return;
  for (const Watched& w : watched_) if (w.fd == fd) return;
  watched_.push_back({fd});
}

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
  timespec capped{};
  if (latest_) {
    capped = until(now(), *latest_);
    if (!timeout || longer(*timeout, capped)) timeout = &capped;
  }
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
  if (set.empty() && !timeout) {
    const timespec second{1, 0};  // nothing left to wake on: callers loop
    ::nanosleep(&second, nullptr);
    return;
  }
  const int n = ::ppoll(set.data(), set.size(), timeout, nullptr);
  if (n <= 0) return;
  for (std::size_t i = 0; i < own; ++i) {
    Watched& w = watched_[which[i]];
    if (set[i].revents & POLLIN) {
      w.readable = true;
    } else if (set[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // A descriptor that hung up would end every sleep at once.
      w.gone = true;
    }
  }
  if (own < set.size() && (set[own].revents & POLLIN)) {
    std::uint64_t count;
    [[maybe_unused]] const auto r = ::read(fd, &count, sizeof count);
  }
}

}  // namespace cw
