// SPDX-License-Identifier: GPL-3.0-or-later
// What a live station's loop runs, as its builder registers it: the
// platform's own and the program's, in one list. The inhibit file is watched
// by its descriptor, not looked at on a timer; the notices are shown last, so
// that whatever a step said is shown at that step; the interactive program's
// status row is painted before each sleep, the beacon has none.
#include "program/station_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/process/signals.h"
#include "platform/terminal/null_terminal.h"
#include "support/disk.h"

namespace cw::test {
namespace {

struct InDir {
  explicit InDir(const std::string& dir) : old(::get_current_dir_name()) { EXPECT_EQ(::chdir(dir.c_str()), 0); }
  ~InDir() {
    EXPECT_EQ(::chdir(old), 0);
    ::free(old);
  }
  char* old;
};

std::vector<std::string> listingOf(bool beacon) {
  TempDir dir;
  InDir in(dir.path);
  Options o;
  o.audio.api = "none";
  o.statusRow = true;
  Session session(o);
  SignalPipe signals;
  NullTerminal terminal(signals, true);
  StationLock here(dir.path);
  LiveStation live(session, here, terminal, nullptr, nullptr, beacon);
  return live.machine.platform.loop.listing();
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(StationBuild, TheLoopsRegistrationsAreTheWholeOfAStep) {
  const std::vector<std::string> beacon = listingOf(true);
  for (const auto& line : beacon) std::cout << "  " << line << "\n";
  EXPECT_TRUE(has(beacon, "keys: every step, input on its descriptor"));
  EXPECT_TRUE(has(beacon, "inhibit file: input on its descriptor")) << "the file is watched, not polled";
  EXPECT_TRUE(has(beacon, "station's facts: every step"));
  EXPECT_TRUE(has(beacon, "screen: before every sleep"));
  ASSERT_FALSE(beacon.empty());
  const auto lastStep = std::find_if(beacon.rbegin(), beacon.rend(),
                                     [](const std::string& l) { return l.find("before every sleep") == std::string::npos; });
  EXPECT_EQ(*lastStep, "notices: every step") << "what a step said is shown at that step";
  EXPECT_FALSE(has(beacon, "status row: before every sleep"));
  EXPECT_TRUE(has(listingOf(false), "status row: before every sleep"));
}

}  // namespace
}  // namespace cw::test
