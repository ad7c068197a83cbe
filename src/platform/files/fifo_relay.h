// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes for a descriptor that is no file (a FIFO, a pipe, a socket, a
// device), passed on by a thread of their own, so that a reader that stops
// reading holds up nothing but that thread. The writer (an encoder) writes to
// a pipe whose write end never waits, as it would write to the FIFO itself; the
// thread takes from it at once and writes on as the reader takes. A reader
// that takes nothing for `stallLimit` while bytes wait is given up: stalled()
// says so, and what comes after is taken and dropped.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <thread>

namespace cw {

class FifoRelay {
 public:
  // Takes over `target` (closed when done). Throws std::runtime_error (a
  // std::system_error) when the pipe or the thread cannot be made.
  FifoRelay(int target, std::chrono::milliseconds stallLimit, std::size_t heldBytes = kHeldBytes);
  // Waits at most `kLastWords` for the reader to take what is held, then gives it up.
  ~FifoRelay();
  FifoRelay(const FifoRelay&) = delete;
  FifoRelay& operator=(const FifoRelay&) = delete;

  // The descriptor the writer writes to. A write finds it full only when the
  // reader has been slower than the writer for long (`heldBytes` and the
  // pipe's own room): it fails then, with EAGAIN.
  int writeFd() const { return in_[1]; }
  // The writer is done: what it wrote is passed on, then the thread ends.
  void closeWriter();
  bool stalled() const { return stalled_.load(); }
  // The reader's descriptor failed (EPIPE: it left): errno, else 0.
  int error() const { return error_.load(); }

  static constexpr std::size_t kHeldBytes = 4 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kLastWords{2000};

 private:
  void run();

  int target_;
  std::chrono::milliseconds stallLimit_;
  std::size_t heldBytes_;
  int in_[2] = {-1, -1};
  int stop_ = -1;  // an eventfd: the thread ends at once
  std::atomic<bool> stalled_{false};
  std::atomic<int> error_{0};
  std::promise<void> done_;
  std::thread thread_;
};

}  // namespace cw
