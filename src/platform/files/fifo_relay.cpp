// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/fifo_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace cw {

namespace {
// The pipe between writer and thread holds this much when the system lets it.
constexpr int kPipeBytes = 1024 * 1024;
}  // namespace

// The thread starts last, once the descriptors run() polls are set up, since it uses them without
// a lock.
FifoRelay::FifoRelay(int target, std::chrono::milliseconds stallLimit, std::size_t heldBytes)
    : target_(target), stallLimit_(stallLimit), heldBytes_(heldBytes) {
  if (::pipe2(in_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  ::fcntl(in_[1], F_SETFL, ::fcntl(in_[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(in_[0], F_SETFL, ::fcntl(in_[0], F_GETFL) | O_NONBLOCK);
  ::fcntl(in_[1], F_SETPIPE_SZ, kPipeBytes);  // as much as the system allows; the default else
  // The descriptor is this recording's own: writes to it may leave it at once.
  ::fcntl(target_, F_SETFL, ::fcntl(target_, F_GETFL) | O_NONBLOCK);
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_ < 0) {
    // Kept before the closes, which may overwrite errno.
    const int err = errno;
    ::close(in_[0]);
    ::close(in_[1]);
    throw std::system_error(err, std::generic_category(), "eventfd");
  }
  thread_ = std::thread([this] { run(); });
}

FifoRelay::~FifoRelay() {
  // With the write end closed, run() can drain the pipe and finish by itself; the wait below
  // returns as soon as done_ is set, and stop_ ends a thread still busy after that. The join comes
  // before the remaining closes, so that no descriptor goes while run() still polls it.
  closeWriter();
  if (thread_.joinable()) {
    // The thread ends once it has passed on what it holds, or after its last words.
    done_.get_future().wait_for(kLastWords);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (in_[0] >= 0) ::close(in_[0]);
  ::close(stop_);
  ::close(target_);
}

void FifoRelay::closeWriter() {
  if (in_[1] >= 0) ::close(in_[1]);
  // Makes a second call harmless: the destructor calls this again after a writer that has already
  // closed.
  in_[1] = -1;
}

void FifoRelay::run() {
  std::string held;
  std::size_t from = 0;  // of held, written already
  bool writerDone = false;
  bool givenUp = false;
  auto progress = std::chrono::steady_clock::now();
  char buf[65536];
  for (;;) {
    const bool waiting = from < held.size() && !givenUp;
    if (writerDone && !waiting) break;
    pollfd fds[3] = {{stop_, POLLIN, 0},
                     {writerDone || held.size() - from >= heldBytes_ ? -1 : in_[0], POLLIN, 0},
                     {waiting ? target_ : -1, POLLOUT, 0}};
    int timeout = -1;
    if (waiting) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(progress + stallLimit_ -
                                                                             std::chrono::steady_clock::now());
      // The cast cuts fractions off: 0.4 ms left would give 0 and a busy loop, so one is added.
      timeout = static_cast<int>(std::max<long long>(left.count(), 0) + 1);
    }
    // An interrupted poll leaves the revents at the zeros set above, so the round passes on
    // without reading or writing.
    if (::poll(fds, 3, timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      for (;;) {
        const ssize_t n = ::read(in_[0], buf, sizeof buf);
        if (n > 0) {
          // After giving up, the pipe is still emptied, so the writer never notices.
          if (!givenUp) held.append(buf, static_cast<std::size_t>(n));
          // Checked after the append, so held can pass the limit by just under one buffer.
          if (held.size() - from >= heldBytes_) break;
          continue;
        }
        if (n == 0) writerDone = true;
        break;
      }
    }
    // Errors and hangups lead to the write too, whose errno says what happened.
    if (waiting && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(target_, held.data() + from, held.size() - from);
      if (n > 0) {
        from += static_cast<std::size_t>(n);
        progress = std::chrono::steady_clock::now();
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        error_ = errno;
        givenUp = true;
      }
    }
    if (from == held.size()) {
      held.clear();
      from = 0;
      progress = std::chrono::steady_clock::now();
    } else if (from > held.size() / 2 && from > sizeof buf) {
      // Moves fewer bytes than it frees: with 160000 of 300000 written, 140000 move.
      held.erase(0, from);
      from = 0;
    }
    if (!givenUp && from < held.size() && std::chrono::steady_clock::now() - progress >= stallLimit_) {
      stalled_ = true;
      givenUp = true;
    }
    if (givenUp) {
      held.clear();
      from = 0;
    }
  }
  done_.set_value();
}

}  // namespace cw
