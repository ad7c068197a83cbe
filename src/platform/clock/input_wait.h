// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where the program sleeps: until one of the descriptors it wakes
// on (the terminal, the signal pipe) has input, a device's own descriptor says
// it has moved on, or a moment has passed.
#include <ctime>
#include <vector>

namespace cw {

class InputWait {
 public:
  explicit InputWait(std::vector<int> fds);
  // Sleeps until input, until `extraFd` (-1 for none) is readable, or until
  // `timeout` has passed (null: no timeout). A readable extraFd is drained, as
  // an eventfd is. Descriptors that hung up or closed are left out from then on,
  // or they would end every wait at once.
  void sleep(const timespec* timeout, int extraFd = -1);
  // No sleep lasts longer than this from now on (a watchdog wants pings even
  // from a program that waits for a key); zero for no limit. Of two limits
  // asked for, the shorter holds, so that each one asked for is kept.
  void limitSleeps(timespec longest) {
    if ((longest_.tv_sec == 0 && longest_.tv_nsec == 0) || longer(longest_, longest)) longest_ = longest;
  }
  // Every sleep from now on also ends when `fd` (an eventfd of another thread's
  // that has news for the flow) is readable; it is drained then.
  void wakeOn(int fd) {
    if (fd >= 0) wakes_.push_back(fd);
  }

 private:
  static bool longer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  }
  std::vector<int> fds_;
  std::vector<int> wakes_;
  timespec longest_{0, 0};
};

}  // namespace cw
