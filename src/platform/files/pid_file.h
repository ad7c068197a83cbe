// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pid file held under a lock: the file names the process that holds it, on
// its first line, and what that process says of itself on the lines after.
// The holder keeps an exclusive flock(2) on it for as long as it lives; the
// kernel lets go of the lock when the process ends, however it ends, so that
// a file a crash left behind holds nothing, and a process id used again by
// another program is never taken for the holder.
#include <string>

namespace cw {

// What the file at a path says of its holder.
struct PidFileLook {
  enum class State { Free, Held, Unknown } state = State::Free;
  long pid = 0;          // Held: the holder's process id, 0 when it has not written it yet
  std::string said;      // Held: the lines after the pid, as the holder last wrote them
  std::string problem;   // Unknown: why the file could not be looked at
};

// Looks without waiting: Free when there is no file or nothing holds it.
PidFileLook lookAtPidFile(const std::string& path);

class PidFile {
 public:
  PidFile() = default;
  ~PidFile();
  PidFile(PidFile&& other) noexcept;
  PidFile& operator=(PidFile&& other) noexcept;
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

  // Creates and locks `path`, writing this process's id: "" when held. When
  // another process holds it, "held" and `holder` says who; else why not.
  std::string take(const std::string& path, PidFileLook* holder = nullptr);
  // Writes `said` after the pid line: "" when written, else why not.
  std::string say(const std::string& said);
  bool held() const { return fd_ >= 0; }

 private:
  void letGo() noexcept;
  int fd_ = -1;
  std::string path_;
};

}  // namespace cw
