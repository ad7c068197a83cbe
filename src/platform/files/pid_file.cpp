// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/pid_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace cw {

namespace {

// More than any holder writes: the rest is not read.
constexpr std::size_t kMostRead = 4096;

// A looker holds a shared lock for the microseconds it takes to look; a taker
// that meets it tries again for this long before it takes the file for held.
constexpr int kTakeTries = 20;
constexpr long kTakeRetryNs = 10'000'000;

std::string why(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The holder's pid and what it said, from an open descriptor.
void readHolder(int fd, PidFileLook& look) {
  std::string text(kMostRead, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const auto lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return;  // not written yet
  long pid = 0;
  for (std::size_t i = 0; i < lineEnd; ++i) {
    if (text[i] < '0' || text[i] > '9' || pid > 100'000'000) return;
    pid = pid * 10 + (text[i] - '0');
  }
  look.pid = pid;
  look.said = text.substr(lineEnd + 1);
}

}  // namespace

PidFileLook lookAtPidFile(const std::string& path) {
  PidFileLook look;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return look;
    look.state = PidFileLook::State::Unknown;
    look.problem = why(path.c_str(), errno);
    return look;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    look.state = PidFileLook::State::Unknown;
    look.problem = path + ": not a regular file";
  } else if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    look.state = PidFileLook::State::Held;
    readHolder(fd, look);
  } else {
    look.state = PidFileLook::State::Unknown;
    look.problem = why(path.c_str(), errno);
  }
  ::close(fd);
  return look;
}

PidFile::~PidFile() { letGo(); }

PidFile::PidFile(PidFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

PidFile& PidFile::operator=(PidFile&& other) noexcept {
  if (this != &other) {
    letGo();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

void PidFile::letGo() noexcept {
  if (fd_ < 0) return;
  // Removed while still locked, and only while the path still names it: a
  // taker that opened it meanwhile finds it gone once it has the lock.
  struct stat open {}, named {};
  if (::fstat(fd_, &open) == 0 && ::stat(path_.c_str(), &named) == 0 && sameFile(open, named)) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
}

std::string PidFile::take(const std::string& path, PidFileLook* holder) {
  letGo();
  for (int tries = 0;; ++tries) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return why(path.c_str(), errno);
    struct stat open {};
    if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode)) {
      ::close(fd);
      return path + ": not a regular file";
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EWOULDBLOCK && tries < kTakeTries) {
        ::close(fd);
        const timespec pause{0, kTakeRetryNs};
        ::nanosleep(&pause, nullptr);
        continue;
      }
      if (err == EWOULDBLOCK && holder) {
        holder->state = PidFileLook::State::Held;
        readHolder(fd, *holder);
      }
      ::close(fd);
      return err == EWOULDBLOCK ? "held" : why(path.c_str(), err);
    }
    // The holder before us may have removed the file as it ended, after we
    // opened it: the lock is then on a file no one finds. Open the path again.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !sameFile(open, named)) {
      ::close(fd);
      if (tries >= kTakeTries) return path + ": replaced while it was taken";
      continue;
    }
    fd_ = fd;
    path_ = path;
    return say("");
  }
}

std::string PidFile::say(const std::string& said) {
  if (fd_ < 0) return path_ + ": not held";
  const std::string text = std::to_string(::getpid()) + "\n" + said;
  const ssize_t n = ::pwrite(fd_, text.data(), text.size(), 0);
  if (n < 0) return why(path_.c_str(), errno);
  if (static_cast<std::size_t>(n) != text.size()) return path_ + ": written in part";
  if (::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return why(path_.c_str(), errno);
  return {};
}

}  // namespace cw
