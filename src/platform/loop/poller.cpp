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
  timespec capped{};
  if (latest_) {
    capped = until(now(), *latest_);
    if (!timeout || longer(*timeout, capped)) timeout = &capped;
  }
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
  if (set.empty() && !timeout) {
    const timespec second{1, 0};  // nothing left to wake on: callers loop
    ::nanosleep(&second, nullptr);
    return;
  }
  const int n = ::ppoll(set.data(), set.size(), timeout, nullptr);
  if (n <= 0) return;
  for (std::size_t i = 0; i < own; ++i) {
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
  if (own < set.size() && (set[own].revents & POLLIN)) {
    std::uint64_t count;
    [[maybe_unused]] const auto r = ::read(fd, &count, sizeof count);
  }
}

}  // namespace cw
