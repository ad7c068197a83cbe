// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/inhibit_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files/disk_files.h"
#include "platform/process/say_error.h"
#include "program/config_file.h"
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
    struct stat st {};
    if (::lstat(kInhibitFile, &st) != 0 && errno == ENOENT) return std::nullopt;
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

std::string removeInhibitMark() {
  if (::unlink(kInhibitFile) == 0 || errno == ENOENT) return {};
  return std::strerror(errno);
}

std::string inhibitMarkOf(const std::string& who) { return "by " + who + " at " + isoLocalTime(std::time(nullptr)); }

int inhibitMain(bool inhibit) {
  DiskFiles files;
  const std::string problem = inhibit ? writeInhibitMark(files, inhibitMarkOf("the shell")) : removeInhibitMark();
  if (!problem.empty()) {
    sayError(std::string(inhibit ? "cannot write " : "cannot remove ") + kInhibitFile + ": " + problem);
    return 1;
  }
  std::printf(inhibit ? "Transmitter inhibited: a station running here is unkeyed and muted within a second, "
                        "and stays so across restarts until --release.\n"
                      : "Transmitter released: a station running here keys again within a second.\n");
  return 0;
}

}  // namespace cw
