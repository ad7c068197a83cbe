// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/queued_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace cw {

namespace {

std::string linesText(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

// Room now, or within `ms` (0: not waiting); a reader gone counts as room, so
// that the write says what became of it.
bool roomWithin(int fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    const int n = ::poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

QueuedOutput::QueuedOutput(int fd, std::string name, std::size_t maxBytes)
    : fd_(fd), name_(std::move(name)), maxBytes_(maxBytes) {}

void QueuedOutput::push(std::string line) {
  if (fd_ < 0 || error_ != 0) return;
  if (bytes_ + line.size() > maxBytes_) {
    ++dropped_;
    ++droppedNow_;
    dropping_ = true;
    return;
  }
  bytes_ += line.size();
  queue_.push_back(std::move(line));
}

int QueuedOutput::writeSome() {
  if (error_ != 0) return error_;
  full_ = false;
  // After room is seen, a piece no longer than PIPE_BUF goes into a pipe
  // whole without waiting (a socket or a terminal with room takes it too).
  while (!queue_.empty() && roomWithin(fd_, 0)) {
    const std::string& front = queue_.front();
    const std::size_t piece = std::min<std::size_t>(front.size() - offset_, PIPE_BUF);
    const ssize_t n = ::write(fd_, front.data() + offset_, piece);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error_ = errno;
      queue_.clear();
      bytes_ = 0;
      return error_;
    }
    offset_ += static_cast<std::size_t>(n);
    if (offset_ == front.size()) {
      bytes_ -= front.size();
      queue_.pop_front();
      offset_ = 0;
    }
  }
  full_ = !queue_.empty();
  return 0;
}

bool QueuedOutput::flush(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (waiting() && error_ == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !roomWithin(fd_, static_cast<int>(left.count()))) break;
    writeSome();
  }
  return !waiting();
}

std::optional<std::string> QueuedOutput::takeNews() {
  if (dropping_ && !saidDropping_) {
    saidDropping_ = true;
    return name_ + " is not read: " + linesText(droppedNow_) + " dropped";
  }
  if (saidDropping_ && queue_.empty()) {
    std::string news = name_ + " is read again: " + linesText(droppedNow_) + " dropped meanwhile";
    saidDropping_ = dropping_ = false;
    droppedNow_ = 0;
    return news;
  }
  return std::nullopt;
}

}  // namespace cw
