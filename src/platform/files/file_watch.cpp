// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace cw {

FileWatch::FileWatch(const std::string& dir, std::string name, bool writes) : name_(std::move(name)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  // The directory, not the file: the file may not be there yet, and a
  // replacement (written beside it and renamed over it) is another file.
  // Writes in place only when asked: the directory holds the log too, whose
  // every record would wake a watcher that wants only the file's news.
  const std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | (writes ? IN_MODIFY : 0u);
  if (::inotify_add_watch(fd_, dir.c_str(), mask) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::changed() {
  if (fd_ < 0) return false;
  bool ours = false;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      // The directory itself moved or went: whatever the file is now, look.
      if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW | IN_IGNORED)) ours = true;
      if (e->len > 0 && std::strcmp(e->name, name_.c_str()) == 0) ours = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return ours;
}

void FileWatch::wait(int ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, fd_ >= 0 ? 1 : 0, ms) > 0) changed();
}

}  // namespace cw
