// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file of the working directory watched for changes (inotify): its
// descriptor becomes readable when the file is made, written, moved, removed
// or changes its modes, so that the program looks at it then and not on a timer.
#include <string>

namespace cw {

class FileWatch {
 public:
  // Watches `name` in the directory `dir`; with `writes`, also each write to
  // it in place (a file its writer keeps open). A system that gives no watch
  // (inotify's limits reached) leaves fd() at -1: the caller then looks on a timer.
  FileWatch(const std::string& dir, std::string name, bool writes = false);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  int fd() const { return fd_; }
  // Reads what the watch says; true when it concerns the file.
  bool changed();
  // Sleeps until the file changes or `ms` pass.
  void wait(int ms);

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace cw
