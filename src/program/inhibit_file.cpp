// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/inhibit_file.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files/disk_files.h"
#include "program/station_lock.h"
#include "program/station_log.h"

namespace cw {

namespace {
// A mark longer than this is cut: it is said on the page and in the log.
constexpr std::size_t kLongestMark = 200;
}  // namespace

std::optional<std::string> readInhibitMark(FileStore& files) {
  auto reader = files.openRead(kInhibitFile);
  if (!reader) {
    if (::access(kInhibitFile, F_OK) != 0 && errno == ENOENT) return std::nullopt;
    return std::string("mark unreadable");
  }
  std::string mark;
  for (int b; (b = reader->next()) >= 0 && b != '\n' && mark.size() < kLongestMark;) {
    mark += b < 0x20 || b == 0x7F ? ' ' : static_cast<char>(b);
  }
  return mark.empty() ? std::string("by someone") : mark;
}

std::string writeInhibitMark(FileStore& files, const std::string& mark) {
  return files.replace(kInhibitFile, mark + "\n");
}

std::string removeInhibitMark() {
  if (::unlink(kInhibitFile) == 0 || errno == ENOENT) return {};
  return std::strerror(errno);
}

std::string inhibitMarkOf(const std::string& who) { return "by " + who + " at " + isoLocalTime(std::time(nullptr)); }

namespace {

// How long the shell waits for the running station's word: it looks at the
// file once a second, and a step of its flow may take a little longer.
constexpr std::chrono::milliseconds kSwitchWait{5000};
// Looked at this often even without a word from inotify (a file system
// without it, a watch that could not be made).
constexpr int kLookAgainMs = 250;

// Wakes when the station's pid file changes: written, closed (its holder
// ended), removed; -1 when no watch could be made.
class PidFileWatch {
 public:
  PidFileWatch() : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0) {
      ::inotify_add_watch(fd_, kStationPidFile, IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
    }
  }
  ~PidFileWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  PidFileWatch(const PidFileWatch&) = delete;
  PidFileWatch& operator=(const PidFileWatch&) = delete;
  // Sleeps until the file changes or `ms` pass.
  void wait(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, fd_ >= 0 ? 1 : 0, ms) > 0) {
      alignas(inotify_event) char events[4096];
      while (::read(fd_, events, sizeof events) > 0) {
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

int inhibitMain(bool inhibit, const std::string& dir) {
  using Clock = std::chrono::steady_clock;
  const StationHere before = stationHere();
  DiskFiles files;
  const std::string problem = inhibit ? writeInhibitMark(files, inhibitMarkOf("the shell")) : removeInhibitMark();
  if (!problem.empty()) {
    std::fprintf(stderr, "cwstation: %s %s in %s: %s\n", inhibit ? "cannot write" : "cannot remove", kInhibitFile,
                 dir.c_str(), problem.c_str());
    return 1;
  }
  if (!before.problem.empty()) {
    std::fprintf(stderr, "cwstation: %s in %s, but whether a station runs there is not known (%s)\n",
                 inhibit ? "inhibited" : "released", dir.c_str(), before.problem.c_str());
    return 1;
  }
  const StationHere::Switch wanted = inhibit ? StationHere::Switch::Inhibited : StationHere::Switch::Released;
  PidFileWatch watch;
  const auto until = Clock::now() + kSwitchWait;
  for (StationHere here = before;; here = stationHere()) {
    if (!here.runs) {
      std::printf("%s\n", switchNoStationText(dir, inhibit).c_str());
      return 0;
    }
    if (here.taken == wanted) {
      std::printf("%s\n", switchTakenText(dir, here.pid, inhibit).c_str());
      return 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    watch.wait(static_cast<int>(std::min<long long>(left, kLookAgainMs)));
  }
  std::fprintf(stderr, "cwstation: %s\n", switchNotTakenText(dir, kSwitchWait).c_str());
  return 1;
}

}  // namespace cw
