// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines for a descriptor that a reader on the other side may stop taking from
// (standard output or error into a pipe, a log collector, a terminal): queued,
// and written as the descriptor has room, never waited for. While the queue
// is full, new lines are dropped and counted; the station goes on.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace cw {

class QueuedOutput {
 public:
  // `name` says the descriptor in what is said of it ("standard output").
  QueuedOutput(int fd, std::string name, std::size_t maxBytes = kDefaultBytes);

  int fd() const { return fd_; }
  // The line (its line end included) is queued, or dropped when the queue is full.
  void push(std::string line);
  bool waiting() const { return !queue_.empty(); }
  // The last write found no room for what waits: the next is tried when the
  // descriptor has room, not before.
  bool waitingForRoom() const { return waiting() && full_; }
  // Writes what the descriptor takes now, without waiting for it. 0, or the
  // error (errno) of a descriptor that can no longer be written (EPIPE: its
  // reader is gone); the queue is dropped then.
  int writeSome();
  // Writes what is queued, waiting for room at most `seconds` in all: the
  // program ends. False when some was left.
  bool flush(double seconds);
  // What is to be said of the lines dropped, once as they begin to be and
  // once when the queue drains again; none while nothing changed.
  std::optional<std::string> takeNews();
  std::uint64_t dropped() const { return dropped_; }

  static constexpr std::size_t kDefaultBytes = 256 * 1024;

 private:
  int fd_;
  std::string name_;
  std::size_t maxBytes_;
  std::deque<std::string> queue_;
  std::size_t bytes_ = 0;
  std::size_t offset_ = 0;     // of the front line, already written
  std::uint64_t dropped_ = 0;  // in all
  std::uint64_t droppedNow_ = 0;  // since the queue was last drained
  bool dropping_ = false;
  bool saidDropping_ = false;
  int error_ = 0;
  bool full_ = false;
};

}  // namespace cw
