// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real time as the clock that follows the sound device sees it, and its one way
// to sleep: the program's poller, or a test's own.
#include <chrono>
#include <ctime>

namespace cw {

using SteadyTime = std::chrono::steady_clock::time_point;
inline constexpr SteadyTime kNoTime = SteadyTime::max();  // no moment of real time: never

class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual SteadyTime now() = 0;
  // Until input, until `fd` (-1: none) is readable, or until `timeout` (null:
  // none) has passed; a readable `fd` is drained, as an eventfd is.
  virtual void sleep(const timespec* timeout, int fd) = 0;
};

}  // namespace cw
