// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace cw {

// Returns the file's first line without trailing blanks, or a problem prefixed with the option and
// path. A line longer than `longest` is not refused here: it comes back longer than that, which
// the caller can test.
SecretRead readSecretFile(const std::string& option, const std::string& path, std::size_t longest) {
  const std::string name = option + " " + path + ": ";
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {{}, name + std::strerror(errno)};
  struct stat st {};
  std::string text;
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    problem = "its group or others may read or write it: chmod 600 it";
  } else {
    // Reading stops once more than `longest` bytes are in: with 8, a 30-byte file yields at most
    // 10 from one read.
    std::vector<char> buf(longest + 2);
    ssize_t n;
    while (text.size() <= longest && (n = ::read(fd, buf.data(), buf.size())) > 0) text.append(buf.data(), std::size_t(n));
  }
  ::close(fd);
  if (!problem.empty()) return {{}, name + problem};
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
  return {line, {}};
}

}  // namespace cw
