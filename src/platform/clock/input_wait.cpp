// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock/input_wait.h"

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace cw {

InputWait::InputWait(std::vector<int> fds) : fds_(std::move(fds)) {}

void InputWait::sleep(const timespec* timeout, int extraFd) {
  // The limit replaces a missing or longer timeout; a shorter one stands.
  if ((longest_.tv_sec != 0 || longest_.tv_nsec != 0) && (!timeout || longer(*timeout, longest_))) {
    timeout = &longest_;
  }
  std::vector<pollfd> set;
  set.reserve(fds_.size() + wakes_.size() + 1);
  for (int fd : fds_) if (fd >= 0) set.push_back({fd, POLLIN, 0});
  // From this index on the descriptors are drained below; those from fds_ are only watched, their
  // input left for whoever reads it.
  const std::size_t drainedFrom = set.size();
  for (int fd : wakes_) set.push_back({fd, POLLIN, 0});
  if (extraFd >= 0) set.push_back({extraFd, POLLIN, 0});
  if (set.empty() && !timeout) {
    const timespec second{1, 0};  // nothing left to wake on: callers loop
    ::nanosleep(&second, nullptr);
    return;
  }
  const int n = ::ppoll(set.data(), set.size(), timeout, nullptr);
  // On a timeout or an interrupting signal there is nothing to drain.
  if (n <= 0) return;
  for (const auto& s : set) {
    // A descriptor that hung up with input still pending stays watched, so that its last bytes can
    // be read first.
    if (!(s.revents & (POLLHUP | POLLERR | POLLNVAL)) || (s.revents & POLLIN)) continue;
    for (int& fd : fds_) if (fd == s.fd) fd = -1;
    std::erase(wakes_, s.fd);
  }
  for (std::size_t i = drainedFrom; i < set.size(); ++i) {
    if (!(set[i].revents & POLLIN)) continue;
    // An eventfd read takes eight bytes and lowers its count; left unread, it would end the next
    // sleep at once.
    std::uint64_t count;
    [[maybe_unused]] const auto r = ::read(set[i].fd, &count, sizeof count);
  }
}

}  // namespace cw
