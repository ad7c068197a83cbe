// SPDX-License-Identifier: GPL-3.0-or-later
// The station's pid file under its lock: held while the holder lives, free
// once it ends however it ends (a file a crash left behind holds nothing),
// refused where something else stands at its name; the station that holds it
// is found with its pid and the switch as it took it; a second one there runs
// unseen, and knows whose the file is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files/pid_file.h"
#include "program/station_lock.h"
#include "support/disk.h"

namespace cw {
namespace {

using test::TempDir;

// The working directory while it lives.
struct InDir {
  // stationHere() takes no path and looks in the working directory, so the tests have to move
  // there. Declared after its TempDir, this is destroyed first, and the directory is left before
  // it is removed.
  explicit InDir(const std::string& dir) {
    char buf[4096];
    before = ::getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~InDir() { EXPECT_EQ(::chdir(before.c_str()), 0); }
  std::string before;
};

// The holder, the onlooker and the second taker are all in one process here. The lock must
// therefore belong to the open file: a POSIX record lock belongs to the process and would not
// refuse the second taker.
TEST(PidFile, HeldWhileItsHolderLivesAndFreeAfter) {
  TempDir d;
  const std::string path = d / "STATION.PID";
  EXPECT_EQ(lookAtPidFile(path).state, PidFileLook::State::Free);
  {
    PidFile f;
    ASSERT_EQ(f.take(path), "");
    PidFileLook look = lookAtPidFile(path);
    EXPECT_EQ(look.state, PidFileLook::State::Held);
    EXPECT_EQ(look.pid, ::getpid());
    EXPECT_EQ(look.said, "");
    ASSERT_EQ(f.say("inhibited\n"), "");
    EXPECT_EQ(lookAtPidFile(path).said, "inhibited\n");
    // Each word replaces the last one and leaves the pid's line in place, so the file stays at two
    // lines: the pid, then "released".
    ASSERT_EQ(f.say("released\n"), "");
    EXPECT_EQ(test::readFile(path), std::to_string(::getpid()) + "\nreleased\n");
    // Another taker finds it held, and by whom.
    PidFile second;
    PidFileLook holder;
    EXPECT_EQ(second.take(path, &holder), "held");
    EXPECT_EQ(holder.pid, ::getpid());
    EXPECT_FALSE(second.held());
  }
  // Its holder gone, the file is gone too.
  EXPECT_EQ(test::namesIn(d.path), "");
  EXPECT_EQ(lookAtPidFile(path).state, PidFileLook::State::Free);
}

TEST(PidFile, AFileLeftByAProcessThatDiedHoldsNothing) {
  TempDir d;
  const std::string path = d / "STATION.PID";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes no test assertions; its exit status tells the parent whether the file was
    // taken.
    PidFile f;
    // Ends without letting go, as a crash does: only the kernel drops the lock.
    ::_exit(f.take(path).empty() ? 0 : 1);
  }
  int status = 0;
  // Waiting for the child first makes sure that its lock is gone before the file is looked at.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::readFile(path), std::to_string(child) + "\n");
  // The dead child's pid is still in the file, yet the state is Free: the lock decides, not the
  // contents. Taking the file then puts the new pid in place of the old one.
  EXPECT_EQ(lookAtPidFile(path).state, PidFileLook::State::Free);
  PidFile f;
  ASSERT_EQ(f.take(path), "");
  EXPECT_EQ(lookAtPidFile(path).pid, ::getpid());
}

TEST(PidFile, AnythingButARegularFileAtItsNameIsRefused) {
  TempDir d;
  const struct {
    const char* name;
    void (*make)(const std::string& path, const TempDir& d);
  } cases[] = {
      {"a directory", [](const std::string& p, const TempDir&) { ::mkdir(p.c_str(), 0755); }},
      {"a FIFO", [](const std::string& p, const TempDir&) { ::mkfifo(p.c_str(), 0644); }},
      {"a link", [](const std::string& p, const TempDir& dir) {
         // The link leads to an ordinary file that exists, so the refusal is for the link itself
         // and not for a broken target.
         test::writeFile(dir / "elsewhere", "");
         ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), p.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    const std::string path = d / c.name;
    c.make(path, d);
    PidFile f;
    EXPECT_NE(f.take(path), "") << c.name;
    EXPECT_FALSE(f.held()) << c.name;
    // Unknown and not Free: something stands at the name, and a caller must not take that for no
    // station running.
    EXPECT_EQ(lookAtPidFile(path).state, PidFileLook::State::Unknown) << c.name;
  }
  // Still empty, so nothing was written through the link.
  EXPECT_EQ(test::readFile(d / "elsewhere"), "");
}

TEST(PidFile, OneThatCannotBeReadIsNotKnown) {
  TempDir d;
  const std::string path = d / "STATION.PID";
  PidFile f;
  ASSERT_EQ(f.take(path), "");
  // Mode 0600 shuts out other users. The file is taken before the user is switched, so the look
  // meets a file it may not open.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  test::AsOrdinaryUser nobody;
  if (!nobody.switched && ::geteuid() == 0) GTEST_SKIP() << "cannot give up root here";
  const PidFileLook look = lookAtPidFile(path);
  EXPECT_EQ(look.state, PidFileLook::State::Unknown);
  EXPECT_NE(look.problem.find("Permission denied"), std::string::npos) << look.problem;
}

TEST(StationLock, TheStationHereFoundWithTheSwitchAsItTookIt) {
  TempDir d;
  InDir in(d.path);
  EXPECT_FALSE(stationHere().runs);
  StationLock lock(d.path);
  lock.take();
  EXPECT_EQ(lock.unheld, "");
  EXPECT_EQ(lock.otherPid, 0);
  StationHere here = stationHere();
  EXPECT_TRUE(here.runs);
  EXPECT_EQ(here.pid, ::getpid());
  // Between take() and the first sayTaken() the file holds only the pid, which reads as NotYet and
  // as neither position of the switch.
  EXPECT_EQ(here.taken, StationHere::Switch::NotYet);
  // The round ends at Inhibited, so the second lock's "released" further down would show if it
  // reached the file.
  for (const bool inhibited : {true, false, true}) {
    lock.sayTaken(inhibited);
    EXPECT_EQ(stationHere().taken, inhibited ? StationHere::Switch::Inhibited : StationHere::Switch::Released);
  }
  StationLock second(d.path);
  second.take();
  EXPECT_EQ(second.otherPid, ::getpid());
  EXPECT_EQ(second.unheld, "a station already runs in " + d.path + " (pid " + std::to_string(::getpid()) + ")");
  // Its word is not said: the file stays the first one's.
  second.sayTaken(false);
  EXPECT_EQ(stationHere().taken, StationHere::Switch::Inhibited);
}

// The mode is changed before root is given up, as root would write into a 0555 directory all the
// same. otherPid stays 0, which tells this failure from a station already running there, and
// sayTaken() without the lock does nothing.
TEST(StationLock, ADirectoryWithoutRoomForItRunsTheStationUnseen) {
  TempDir d;
  ASSERT_EQ(::chmod(d.path.c_str(), 0555), 0);
  test::AsOrdinaryUser nobody;
  if (!nobody.switched && ::geteuid() == 0) GTEST_SKIP() << "cannot give up root here";
  InDir in(d.path);
  StationLock lock(d.path);
  lock.take();
  EXPECT_EQ(lock.otherPid, 0);
  EXPECT_NE(lock.unheld.find("Permission denied"), std::string::npos) << lock.unheld;
  lock.sayTaken(true);
  EXPECT_FALSE(stationHere().runs);
}

// The limit is given in milliseconds and shown in seconds: 5000 reads as "5 s".
TEST(StationLock, WhatTheShellAndThePageSayOfTheSwitch) {
  const struct {
    std::string said, want;
  } cases[] = {
      {switchTakenText("/var/lib/cwstation", 4242, true),
       "taken by the station running in /var/lib/cwstation (pid 4242): PTT unkeyed"},
      {switchTakenText("/var/lib/cwstation", 4242, false),
       "taken by the station running in /var/lib/cwstation (pid 4242): keying goes on"},
      {switchNoStationText("/tmp", true), "no station runs in /tmp: it will start inhibited"},
      {switchNoStationText("/tmp", false), "no station runs in /tmp: it will start released"},
      {switchNotTakenText("/srv/b", std::chrono::milliseconds(5000)), "the station in /srv/b did not take it within 5 s"},
      {switchNotTakenText("/srv/b", std::chrono::milliseconds(2000)), "the station in /srv/b did not take it within 2 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.said, c.want);
}

TEST(StationLock, TheDirectoryIsNamedAsGivenWhenAbsoluteElseWhereTheProgramIs) {
  TempDir d;
  InDir in(d.path);
  char real[4096];
  // The temporary directory's path may itself pass through a link, while the working directory
  // comes back resolved, so the resolved name is the one to compare with.
  ASSERT_NE(::realpath(d.path.c_str(), real), nullptr);
  EXPECT_EQ(stationDirName("/var/lib/cwstation"), "/var/lib/cwstation");
  EXPECT_EQ(stationDirName(""), real);
  // A relative name is not joined on: "relative/station" does not exist here, and the answer is
  // the working directory alone.
  EXPECT_EQ(stationDirName("relative/station"), real);
}

}  // namespace
}  // namespace cw
