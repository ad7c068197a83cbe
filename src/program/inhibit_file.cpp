// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/inhibit_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/files/disk_files.h"
#include "platform/files/file_watch.h"
#include "platform/process/say_error.h"
#include "program/config_file.h"
#include "program/station_lock.h"
#include "program/station_log.h"

namespace cw {

namespace {
// A mark longer than this is cut: it is said on the page and in the log.
constexpr std::size_t kLongestMark = 200;
}  // namespace

std::optional<std::string> readInhibitMark(FileStore& files) {
  auto reader = files.openRead(kInhibitFile);
  if (!reader) {
    // Only a name that names nothing releases the switch: a link that leads
    // nowhere holds it, as a file that cannot be read does.
    if (!files.names(kInhibitFile)) return std::nullopt;
    return std::string("mark unreadable");
  }
  std::string line;
  for (int b; (b = reader->next()) >= 0 && b != '\n' && line.size() <= kLongestMark;) line += static_cast<char>(b);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Said on the page, in the log and on the screen: control codes and bytes
  // that are no UTF-8 escaped (\t, \xff), a long one cut.
  const std::string mark = shownText(line, kLongestMark);
  return mark.empty() ? std::string("by someone") : mark;
}

std::string writeInhibitMark(FileStore& files, const std::string& mark) {
  return files.replace(kInhibitFile, mark + "\n");
}

std::string removeInhibitMark(FileStore& files) { return files.remove(kInhibitFile); }

std::string inhibitMarkOf(const std::string& who) { return "by " + who + " at " + isoLocalTime(std::time(nullptr)); }

namespace {

// How long the shell waits for the running station's word: the station looks
// at the file when it changes (or once a second, without inotify), and a step
// of its flow may take a little longer.
constexpr std::chrono::milliseconds kSwitchWait{5000};
// Looked at this often even without a word from inotify (a file system
// without it, a watch that could not be made).
constexpr int kLookAgainMs = 250;

}  // namespace

int inhibitMain(bool inhibit, const std::string& dir) {
  using Clock = std::chrono::steady_clock;
  const StationHere before = stationHere();
  DiskFiles files;
  const std::string problem = inhibit ? writeInhibitMark(files, inhibitMarkOf("the shell")) : removeInhibitMark(files);
  if (!problem.empty()) {
    sayError(std::string(inhibit ? "cannot write " : "cannot remove ") + kInhibitFile + " in " + dir + ": " + problem);
    return 1;
  }
  if (!before.problem.empty()) {
    sayError(std::string(inhibit ? "inhibited" : "released") + " in " + dir + ", but whether a station runs there is not known (" +
             before.problem + ")");
    return 1;
  }
  const StationHere::Switch wanted = inhibit ? StationHere::Switch::Inhibited : StationHere::Switch::Released;
  FileWatch watch(".", kStationPidFile, true);
  const auto until = Clock::now() + kSwitchWait;
  for (StationHere here = before;; here = stationHere()) {
    if (!here.runs) {
      std::printf("%s\n", switchNoStationText(dir, inhibit).c_str());
      return 0;
    }
    if (here.taken == wanted) {
      std::printf("%s\n", switchTakenText(dir, here.pid, inhibit).c_str());
      return 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    watch.wait(static_cast<int>(std::min<long long>(left, kLookAgainMs)));
  }
  sayError(switchNotTakenText(dir, kSwitchWait));
  return 1;
}

}  // namespace cw
