// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/stream_write.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/signals.h"

namespace cw {

StreamWrite writeStream(int fd, std::string_view bytes, SignalPipe* signals) {
  using R = StreamWrite::Result;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (caughtQuitSignal() != 0) return {R::Stopped, 0};
    pollfd fds[2] = {{fd, POLLOUT, 0}, {signals ? signals->readFd() : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return {R::Failed, errno};
    }
    if (fds[0].revents & POLLNVAL) return {R::Failed, EBADF};
    if (fds[0].revents == 0) {
      if (signals && caughtQuitSignal() == 0) signals->takeResize();
      continue;
    }
    // Once the descriptor has room, a piece no longer than PIPE_BUF goes into a
    // pipe whole without waiting; a hung-up reader makes the write say EPIPE.
    const std::size_t piece = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
    const ssize_t n = ::write(fd, bytes.data() + done, piece);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {R::Failed, errno};
    }
    done += static_cast<std::size_t>(n);
  }
  return {R::Written, 0};
}

}  // namespace cw
