// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real files for tests of the machine's file handling: a scratch directory
// removed with everything in it, whole files read and written, and a scope
// that gives up root's right to write anything, so that permission cases
// behave as they do for the station's own user.
#include <string>

namespace cw::test {

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

void writeFile(const std::string& path, const std::string& bytes);
// The whole file; "<none>" when it cannot be read.
std::string readFile(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::string namesIn(const std::string& dir);

// A character device that reads as zeros, made in `dir` (root may make
// nodes), else the system's /dev/zero. A test that a save might write through
// must never name a real device: a save that fails to refuse it would, as
// root, replace the system's node.
std::string zeroDevice(const TempDir& dir);

// While it lives, the effective user is "nobody" when the tests run as root.
struct AsOrdinaryUser {
  AsOrdinaryUser();
  ~AsOrdinaryUser();
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  bool switched = false;
};

// While it lives, files may grow to at most `bytes` and SIGXFSZ is ignored, so
// that a write past it fails with EFBIG, as a full disk fails.
struct FileSizeLimit {
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  unsigned long oldSoft, oldHard;
  void (*oldHandler)(int);
};

// A test that would wait for ever (on a FIFO, reading a device) is ended by
// SIGALRM after `seconds` instead of holding the suite.
struct Deadline {
  explicit Deadline(unsigned seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

}  // namespace cw::test
