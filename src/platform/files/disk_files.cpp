// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/disk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace cw {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr int kLinkHops = 40;  // as the kernel allows (ELOOP past it)

// Owns a descriptor; closes it once.
struct Descriptor {
  explicit Descriptor(int d = -1) : fd(d) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset(int d = -1) {
    if (fd >= 0) ::close(fd);
    fd = d;
  }
  int fd;
};

class FileReader final : public ByteReader {
 public:
  FileReader(int fd, std::function<bool()> stop) : fd_(fd), stop_(std::move(stop)) {}
  int next() override {
    if (pos_ == len_ && !refill()) return failed_ ? kError : kEnd;
    return static_cast<unsigned char>(buf_[pos_++]);
  }

 private:
  bool refill() {
    if (failed_ || ended_) return false;
    if (stop_ && stop_()) {
      failed_ = true;
      return false;
    }
    ssize_t n;
    do n = ::read(fd_.fd, buf_.data(), buf_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) failed_ = true;
    if (n == 0) ended_ = true;
    if (n <= 0) return false;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    return true;
  }

  Descriptor fd_;
  std::function<bool()> stop_;
  std::vector<char> buf_ = std::vector<char>(kBlock);
  std::size_t pos_ = 0, len_ = 0;
  bool failed_ = false, ended_ = false;
};

std::string errorText(int err) { return std::strerror(err); }

// A regular file at `path` opened for blocking reads, or -1 with `why` (and
// `missing` for a name that names nothing). A FIFO or a device is looked at
// without being waited on, and closed.
int openRegular(const std::string& path, std::string& why, bool& missing) {
  missing = false;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.fd < 0) {
    missing = errno == ENOENT;
    why = errorText(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) {
    why = errorText(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? errorText(EISDIR) : "not a regular file";
    return -1;
  }
  const int flags = ::fcntl(fd.fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = errorText(errno);
    return -1;
  }
  const int owned = fd.fd;
  fd.fd = -1;
  return owned;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path a name stands for once its links are followed; the file there may
// not exist yet (a dangling link names the file to create).
std::string followLinks(std::string path, std::string& target) {
  for (int hop = 0; hop <= kLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errorText(errno);
      target = path;
      return {};
    }
    if (!S_ISLNK(st.st_mode)) {
      target = path;
      return {};
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return errorText(errno);
    if (static_cast<std::size_t>(n) == sizeof link) return errorText(ENAMETOOLONG);
    const std::string to(link, static_cast<std::size_t>(n));
    if (to.empty()) return errorText(ENOENT);
    path = to.front() == '/' ? to : directoryOf(path) + "/" + to;
  }
  return errorText(ELOOP);
}

// A temporary whose save is over: no one holds its lock. A save in progress
// holds it from the moment its temporary exists until the rename.
bool abandoned(int dirFd, const char* name) {
  int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = ::openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const Descriptor owned(fd);
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void removeAbandonedTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = base + kTemporaryMark;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    // Unlinked while its lock is held: a save that reached it just now finds
    // its temporary gone, and makes another.
    if (abandoned(::dirfd(d), e->d_name)) ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

// A new temporary in `dir`, locked, still linked under `temp`.
int makeTemporary(const std::string& dir, const std::string& base, std::string& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = dir + "/" + base + kTemporaryMark + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // A file system without locks cannot tell, and then no save removes another's.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool lockless = !locked && errno != EWOULDBLOCK;
    struct stat st {};
    if ((locked || lockless) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);  // another save took it for abandoned before it was locked
  }
  errno = EAGAIN;
  return -1;
}

// What a failed save says: the path it failed at, from the root (a station
// started in its directory names its files relative to it), and why.
std::string failedAt(const std::string& path, const std::string& why) {
  std::string shown = path;
  if (shown.empty() || shown.front() != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here)) {
      const std::string base = here;
      shown = shown == "." ? base : base + (base == "/" ? "" : "/") + (shown.rfind("./", 0) == 0 ? shown.substr(2) : shown);
    }
  }
  return shown + ": " + why;
}

void syncDirectory(const std::string& dir) {
  const Descriptor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is in place by now; a file system that cannot sync a
  // directory keeps the name as well as it can.
  if (d.fd >= 0) ::fsync(d.fd);
}

}  // namespace

std::string DiskFiles::path(const std::string& name) const { return dir_.empty() || dir_ == "." ? name : dir_ + "/" + name; }

std::string DiskFiles::remove(const std::string& name) {
  if (::unlink(path(name).c_str()) == 0 || errno == ENOENT) return {};
  return std::strerror(errno);
}

bool DiskFiles::names(const std::string& name) {
  struct stat st {};
  return ::lstat(path(name).c_str(), &st) == 0 || errno != ENOENT;
}

std::unique_ptr<ByteReader> DiskFiles::openRead(const std::string& name) {
  std::string why;
  bool missing = false;
  const int fd = openRegular(path(name), why, missing);
  if (fd < 0) return nullptr;
  return std::make_unique<FileReader>(fd, stopReading_);
}

SmallFile readSmallFile(const std::string& path, std::size_t limit) {
  SmallFile f;
  bool missing = false;
  const Descriptor fd(openRegular(path, f.problem, missing));
  f.exists = !missing;
  if (fd.fd < 0) {
    if (missing) f.problem.clear();
    return f;
  }
  // One byte past the limit tells a file that is too long, whatever its size says.
  std::vector<char> buf(limit + 1);
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd.fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f.problem = errorText(errno);
      return f;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) {
    f.problem = "longer than " + std::to_string(limit) + " bytes";
    return f;
  }
  f.bytes.assign(buf.data(), got);
  return f;
}

std::string DiskFiles::replace(const std::string& name, std::string_view bytes) {
  const std::string named = path(name);
  std::string target;
  if (std::string why = followLinks(named, target); !why.empty()) return failedAt(named, why);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return failedAt(target, errorText(errno));
  if (exists && !S_ISREG(st.st_mode)) return failedAt(target, "not a regular file");
  // A read-only target stays untouched: the rename would replace it behind the
  // operator's back. Its mode bits decide, also for root, who may write anyway;
  // past them the system says why not (a read-only file system, say).
  if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failedAt(target, errorText(EACCES));
  if (exists && ::access(target.c_str(), W_OK) != 0) return failedAt(target, errorText(errno));
  const std::string dir = directoryOf(target);
  const std::string base = baseOf(target);
  removeAbandonedTemporaries(dir, base);

  std::string temp;
  const Descriptor fd(makeTemporary(dir, base, temp));
  // The new file is made in the directory: that is where it fails.
  if (fd.fd < 0) return failedAt(dir, errorText(errno));
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return failedAt(target, errorText(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (exists) {
    // The owner first: changing it may clear set-id bits that the mode then restores.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd.fd, st.st_uid, st.st_gid);
    }
    if (::fchmod(fd.fd, st.st_mode & 07777) != 0) return fail(errno);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd.fd, 0666 & ~mask) != 0) return fail(errno);
  }
  if (::fsync(fd.fd) != 0) return fail(errno);
  // Renamed while still locked, so that no other save takes it for abandoned.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  syncDirectory(dir);
  return {};
}

}  // namespace cw
