// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/disk.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace cw::test {

namespace fs = std::filesystem;

// Gives tests real files on disk and process-wide conditions that last for a scope. The free
// helpers write, read and list whole files; the scoped objects change something in the constructor
// and undo it in the destructor. User ids, the file size limit, signal handling and the alarm
// belong to the whole process, so nested scopes must end in reverse order, which locals do by
// themselves.
TempDir::TempDir() {
  char tmpl[] = "/tmp/cwstation-disk-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
  // Reachable by the ordinary user of AsOrdinaryUser.
  ::chmod(tmpl, 0777);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only directories of a test are made writable again first.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Made accessible before the iterator steps into it. is_directory follows links, so links are
    // left out, or chmod would reach a directory outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(path, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string namesIn(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code a directory that cannot be opened gives no entries, so the result is
  // empty, as for an empty one.
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

std::string zeroDevice(const TempDir& dir) {
  const std::string node = dir / "zero-device";
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0) return node;
  return "/dev/zero";  // not root: no save could replace it
}

AsOrdinaryUser::AsOrdinaryUser() {
  if (::geteuid() != 0) return;
  // The group goes first: once the effective user is no longer root, changing to a foreign group
  // is refused.
  if (::setegid(65534) != 0 || ::seteuid(65534) != 0) throw std::runtime_error("cannot become nobody");
  switched = true;
}

AsOrdinaryUser::~AsOrdinaryUser() {
  if (!switched) return;
  // The saved user id is still root's, so the user can be taken back, and root may then set the
  // group.
  [[maybe_unused]] const int u = ::seteuid(0);
  [[maybe_unused]] const int g = ::setegid(0);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  oldSoft = old.rlim_cur;
  oldHard = old.rlim_max;
  oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. An ordinary process may raise it again up to the hard one, so
  // the destructor needs no privilege.
  rlimit lim{bytes, old.rlim_max};
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit() {
  rlimit lim{oldSoft, oldHard};
  ::setrlimit(RLIMIT_FSIZE, &lim);
  // Restored after the limit, so that no write in between can meet the low limit with the signal
  // active.
  std::signal(SIGXFSZ, oldHandler);
}

Deadline::Deadline(unsigned seconds) {
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(seconds);
}

// A process has one alarm, so this also cancels one set by an enclosing Deadline.
Deadline::~Deadline() { ::alarm(0); }

}  // namespace cw::test
