#include "platform/files/disk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cw {

namespace {

class FileReader final : public ByteReader {
 public:
  explicit FileReader(std::FILE* f) : f_(f) {}
  ~FileReader() override { std::fclose(f_); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  int next() override {
    const int c = std::getc(f_);
    if (c != EOF) return c;
    return std::ferror(f_) ? kError : kEnd;
  }

 private:
  std::FILE* f_;
};

}  // namespace

std::string DiskFiles::path(const std::string& name) const { return dir_.empty() || dir_ == "." ? name : dir_ + "/" + name; }

std::unique_ptr<ByteReader> DiskFiles::openRead(const std::string& name) {
  std::FILE* f = std::fopen(path(name).c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<FileReader>(f);
}

std::string DiskFiles::replace(const std::string& name, std::string_view bytes) {
  const std::string target = path(name);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::string(std::strerror(err));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  // A read-only target stays untouched: the rename would replace it behind the
  // operator's back. Its mode bits decide, also for root, who may write anyway.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0) return fail(EACCES);
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return std::strerror(errno);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::strerror(err);
  }
  return {};
}

}  // namespace cw
