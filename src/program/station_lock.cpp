// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_lock.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace cw {

namespace {
// The line end is part of each word: sayTaken writes it and stationHere looks for it.
constexpr const char* kInhibited = "inhibited\n";
constexpr const char* kReleased = "released\n";
}  // namespace

std::string stationDirName(const std::string& dirOption) {
  if (!dirOption.empty() && dirOption.front() == '/') return dirOption;
  // programMain has already entered the directory when it asks, so a relative name such as "sub"
  // would no longer lead there from here; the system is asked for the full path instead.
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size())) return buf.c_str();
  return dirOption.empty() ? std::string(".") : dirOption;
}

StationHere stationHere() {
  const PidFileLook look = lookAtPidFile(kStationPidFile);
  StationHere here;
  // Copied before the state is tested, so that a caller who finds `runs` false can still tell a
  // failed look from no station.
  here.problem = look.problem;
  if (look.state != PidFileLook::State::Held) return here;
  here.runs = true;
  here.pid = look.pid;
  // Only a whole line counts: a word read while it is written is no word yet.
  if (look.said.rfind(kInhibited, 0) == 0) here.taken = StationHere::Switch::Inhibited;
  if (look.said.rfind(kReleased, 0) == 0) here.taken = StationHere::Switch::Released;
  return here;
}

StationLock::StationLock(std::string dir) : dir_(std::move(dir)) {}

void StationLock::take() {
  PidFileLook holder;
  const std::string problem = file_.take(kStationPidFile, &holder);
  if (problem.empty()) return;
  if (holder.state == PidFileLook::State::Held) {
    otherPid = holder.pid;
    unheld = "a station already runs in " + dir_ + (holder.pid > 0 ? " (pid " + std::to_string(holder.pid) + ")" : "");
    return;
  }
  // No holder was found, so `otherPid` stays 0 and programMain lets a --tune go on.
  unheld = problem;
}

void StationLock::sayTaken(bool inhibited) {
  // Without the lock the file may be another station's, so nothing is written.
  if (file_.held()) file_.say(inhibited ? kInhibited : kReleased);
}

long StationLock::pid() const { return static_cast<long>(::getpid()); }

std::string switchTakenText(const std::string& dir, long pid, bool inhibited) {
  return "taken by the station running in " + dir + " (pid " + std::to_string(pid) + "): " +
         (inhibited ? "PTT unkeyed" : "keying goes on");
}

std::string switchNoStationText(const std::string& dir, bool inhibited) {
  return "no station runs in " + dir + ": it will start " + (inhibited ? "inhibited" : "released");
}

std::string switchNotTakenText(const std::string& dir, std::chrono::milliseconds waited) {
  // Rounded to the nearest second, halves up: 2500 ms is told as 3 s, 400 ms as 0 s.
  const auto seconds = std::lround(double(waited.count()) / 1000.0);
  return "the station in " + dir + " did not take it within " + std::to_string(seconds) + " s";
}

}  // namespace cw
