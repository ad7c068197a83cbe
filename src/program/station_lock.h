// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station that runs in a directory, as others find it there: a pid file
// (STATION.PID) that it holds under a lock for as long as it runs, naming its
// process and the control operator's switch as it last took it. The shell's
// --inhibit and --release wait on it for the station's word; --tune is refused
// where one runs. The lock goes with the process however it ends, so that a
// file a crash left behind says nothing.
#include <chrono>
#include <string>

#include "platform/files/pid_file.h"

namespace cw {

inline constexpr const char* kStationPidFile = "STATION.PID";

// The working directory as the station's messages name it: `dirOption` (the
// --dir given) when it is absolute, else the directory the program is in.
std::string stationDirName(const std::string& dirOption);

// The station running in the working directory, as its pid file says.
struct StationHere {
  bool runs = false;
  long pid = 0;
  enum class Switch { NotYet, Inhibited, Released } taken = Switch::NotYet;  // as it last took it
  std::string problem;  // the file could not be looked at: whether a station runs is not known
};
StationHere stationHere();

class StationLock {
 public:
  // `dir` names the working directory in what is said of it.
  explicit StationLock(std::string dir);
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  // Takes the working directory's pid file for this station. Held by another
  // station, or not to be made there (a read-only directory), it is not ours:
  // `unheld` says why, and this station runs unseen by the shell's switch.
  void take();
  // The station took the switch: on or off. Said in the pid file, where the
  // shell's --inhibit and --release wait for it.
  void sayTaken(bool inhibited);

  const std::string& dir() const { return dir_; }
  long pid() const;
  std::string unheld;  // why the pid file is not held, or ""
  long otherPid = 0;   // the station that holds it instead, if any

 private:
  std::string dir_;
  PidFile file_;
};

// What the shell and the page say of the switch: taken by the station that
// runs in DIR, no station there, or not taken in time.
std::string switchTakenText(const std::string& dir, long pid, bool inhibited);
std::string switchNoStationText(const std::string& dir, bool inhibited);
std::string switchNotTakenText(const std::string& dir, std::chrono::milliseconds waited);

}  // namespace cw
