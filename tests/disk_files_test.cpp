// SPDX-License-Identifier: GPL-3.0-or-later
// The working directory's files on a real directory: reading only regular
// files, and the atomic replace of the ID file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/disk_files.h"
#include "support/disk.h"

namespace cw {
namespace {

using test::namesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;
using test::zeroDevice;

// What fsync was asked to sync while a test watches: "file", or "dir" with
// whether the target already held the new bytes then (the rename was done).
struct SyncWatch {
  bool on = false;
  std::string target, newBytes;
  std::vector<std::string> syncs;
};
SyncWatch watch;

}  // namespace
}  // namespace cw

// Every fsync of this test program passes through here on its way to the kernel.
extern "C" int fsync(int fd) {
  auto& w = cw::watch;
  if (w.on) {
    struct stat st {};
    ::fstat(fd, &st);
    if (S_ISDIR(st.st_mode)) {
      w.syncs.push_back(cw::test::readFile(w.target) == w.newBytes ? "dir after rename" : "dir before rename");
    } else {
      w.syncs.push_back("file");
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace cw {
namespace {

std::string readAll(ByteReader& in) {
  std::string out;
  for (int b; (b = in.next()) >= 0;) out += static_cast<char>(b);
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode;
}

std::string linkOf(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "<not a link>" : std::string(buf, static_cast<std::size_t>(n));
}

constexpr const char* kId = "IDERDAT.DAT";
const std::string kNew = "\"NEW ID\"\r\n";

TEST(DiskFilesReplace, TheNewBytesUnderTheNameTheModeKeptNothingElseLeft) {
  TempDir d;
  writeFile(d / kId, "\"OLD\"\r\n");
  ::chmod((d / kId).c_str(), 0640);
  DiskFiles files(d.path);
  const std::string bytes("\"A\0B\xFF\"\r\n", 8);  // byte for byte
  EXPECT_EQ(files.replace(kId, bytes), "");
  EXPECT_EQ(readFile(d / kId), bytes);
  EXPECT_EQ(modeOf(d / kId) & 07777, 0640u);
  EXPECT_EQ(namesIn(d.path), kId);
}

TEST(DiskFilesReplace, ANewFileGetsTheModeTheUmaskAllows) {
  TempDir d;
  const mode_t old = ::umask(027);
  DiskFiles files(d.path);
  EXPECT_EQ(files.replace(kId, kNew), "");
  ::umask(old);
  EXPECT_EQ(readFile(d / kId), kNew);
  EXPECT_EQ(modeOf(d / kId) & 07777, 0640u);
}

TEST(DiskFilesReplace, TheDirectoryIsSyncedAfterTheRename) {
  TempDir d;
  writeFile(d / kId, "\"OLD\"\r\n");
  watch = {true, d / kId, kNew, {}};
  const std::string result = DiskFiles(d.path).replace(kId, kNew);
  watch.on = false;
  EXPECT_EQ(result, "");
  // The data before the name, the name after the rename: a power cut leaves
  // the old file or the new one.
  EXPECT_EQ(watch.syncs, (std::vector<std::string>{"file", "dir after rename"}));
}

TEST(DiskFilesReplace, FailuresLeaveTheOldFileWholeAndNoTemporary) {
  const struct {
    const char* name;
    bool readOnlyDir;
    unsigned long sizeLimit;  // 0: none
    const char* at;  // the path said, below the test's directory
    const char* why;
  } cases[] = {
      {"read-only directory: the new file cannot be made there", true, 0, "/station", "Permission denied"},
      {"write past the file-size limit", false, 4, "/station/IDERDAT.DAT", "File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string dir = d / "station";
    ::mkdir(dir.c_str(), 0777);
    ::chmod(dir.c_str(), c.readOnlyDir ? 0555 : 0777);
    writeFile(dir + "/" + kId, "\"OLD\"\r\n");
    ::chmod((dir + "/" + kId).c_str(), 0666);
    std::string result;
    {
      test::AsOrdinaryUser user;
      std::optional<test::FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      result = DiskFiles(dir).replace(kId, kNew);
    }
    EXPECT_EQ(result, d.path + c.at + ": " + c.why);
    EXPECT_EQ(readFile(dir + "/" + kId), "\"OLD\"\r\n");
    EXPECT_EQ(namesIn(dir), kId);
  }
}

// A station runs in its own directory and names its files relative to it: a
// failure still says where, from the root.
TEST(DiskFilesReplace, AFailureInTheWorkingDirectoryNamesItFromTheRoot) {
  TempDir d;
  const std::string dir = d / "station";
  ::mkdir(dir.c_str(), 0555);
  char here[PATH_MAX];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  std::string result;
  {
    test::AsOrdinaryUser user;
    result = DiskFiles().replace(kId, kNew);
  }
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(result, dir + ": Permission denied");
}

TEST(DiskFilesReplace, ALinkStaysALinkAndItsTargetIsReplacedInItsOwnDirectory) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
    std::string target;                                     // the file written, from the root
    bool targetExists;
  } cases[] = {
      {"relative", {{"station/IDERDAT.DAT", "../ids/beacon.id"}}, "ids/beacon.id", true},
      {"chain", {{"station/IDERDAT.DAT", "current"}, {"station/current", "../ids/beacon.id"}}, "ids/beacon.id",
       true},
      {"dangling: the file it names is made", {{"station/IDERDAT.DAT", "../ids/beacon.id"}}, "ids/beacon.id",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    ::mkdir((d / "station").c_str(), 0755);
    ::mkdir((d / "ids").c_str(), 0755);
    if (c.targetExists) {
      writeFile(d / c.target, "\"OLD\"\r\n");
      ::chmod((d / c.target).c_str(), 0604);
    }
    for (const auto& [link, to] : c.links) ASSERT_EQ(::symlink(to.c_str(), (d / link).c_str()), 0);
    EXPECT_EQ(DiskFiles(d / "station").replace(kId, kNew), "");
    for (const auto& [link, to] : c.links) EXPECT_EQ(linkOf(d / link), to);
    EXPECT_EQ(readFile(d / c.target), kNew);
    if (c.targetExists) {
      EXPECT_EQ(modeOf(d / c.target) & 07777, 0604u);
    }
    EXPECT_EQ(namesIn(d / "ids"), "beacon.id");
  }
}

TEST(DiskFilesReplace, NothingButARegularFileIsReplaced) {
  const test::Deadline deadline(20);
  TempDir d;
  ::mkdir((d / "elsewhere").c_str(), 0755);
  ASSERT_EQ(::mkfifo((d / "elsewhere/fifo").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    bool atTheLinksEnd;  // the path said: the FIFO the link names, else the name's own
    const char* why;
  } cases[] = {
      {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, false, "not a regular file"},
      {"directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, false, "not a regular file"},
      {"link to a FIFO elsewhere", [&](const std::string& p) { ::symlink((d / "elsewhere/fifo").c_str(), p.c_str()); },
       true, "not a regular file"},
      {"link to itself", [](const std::string& p) { ::symlink(p.c_str(), p.c_str()); }, false,
       "Too many levels of symbolic links"},
      {"read-only file", [](const std::string& p) { writeFile(p, "\"OLD\"\r\n"); ::chmod(p.c_str(), 0444); }, false,
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir st;
    c.make(st / kId);
    const mode_t before = modeOf(st / kId);
    const std::string at = c.atTheLinksEnd ? d / "elsewhere/fifo" : st / kId;
    EXPECT_EQ(DiskFiles(st.path).replace(kId, kNew), at + ": " + c.why);
    EXPECT_EQ(modeOf(st / kId), before);
    EXPECT_EQ(namesIn(st.path), kId);
  }
  EXPECT_TRUE(S_ISFIFO(modeOf(d / "elsewhere/fifo")));
}

TEST(DiskFilesReplace, TemporariesThatAKilledSaveLeftAreRemovedLiveOnesKept) {
  TempDir d;
  writeFile(d / kId, "\"OLD\"\r\n");
  const std::string abandoned = std::string(kId) + kTemporaryMark + "a1B2c3";
  const std::string live = std::string(kId) + kTemporaryMark + "Zz9Yy8";
  writeFile(d / abandoned, "\"HALF");
  writeFile(d / live, "\"WRITING");
  // A save still in progress holds its temporary's lock.
  const int held = ::open((d / live).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Names that are not the program's own temporaries of this file.
  for (const std::string& other : {std::string(kId) + ".bak", std::string(kId) + ".cwstation-toolong1",
                                  std::string("1B-1") + kTemporaryMark + "a1B2c3", std::string(kId) + ".Ab12Cd"}) {
    writeFile(d / other, "x");
  }
  EXPECT_EQ(DiskFiles(d.path).replace(kId, kNew), "");
  ::close(held);
  EXPECT_EQ(readFile(d / kId), kNew);
  EXPECT_EQ(namesIn(d.path), "1B-1.cwstation-a1B2c3 IDERDAT.DAT IDERDAT.DAT.Ab12Cd IDERDAT.DAT.bak "
                             "IDERDAT.DAT.cwstation-Zz9Yy8 IDERDAT.DAT.cwstation-toolong1");
}

// --- reading ------------------------------------------------------------------

TEST(DiskFilesRead, OnlyRegularFilesAreOpenedAndNothingWaits) {
  const test::Deadline deadline(20);
  TempDir d;
  writeFile(d / "real", "QSO B1 K\r\n");
  ::mkfifo((d / "fifo").c_str(), 0644);
  ::mkfifo((d / "fed fifo").c_str(), 0644);
  // A FIFO with a writer holds bytes to read; it is still no file.
  const int writer = ::open((d / "fed fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "QSO\r\n", 5), 5);
  ::mkdir((d / "dir").c_str(), 0755);
  ::symlink(zeroDevice(d).c_str(), (d / "zero").c_str());
  ::symlink("missing", (d / "dangling").c_str());
  ::symlink("real", (d / "link").c_str());
  writeFile(d / "unreadable", "QSO\r\n");
  ::chmod((d / "unreadable").c_str(), 0);
  // A regular file whose every read fails.
  ::symlink("/proc/self/mem", (d / "failing").c_str());

  const struct { const char* name; bool opens; std::string bytes; bool fails; } cases[] = {
      {"real", true, "QSO B1 K\r\n", false}, {"link", true, "QSO B1 K\r\n", false},
      {"fifo", false, "", false},            {"fed fifo", false, "", false},
      {"dir", false, "", false},             {"zero", false, "", false},
      {"dangling", false, "", false},        {"unreadable", false, "", false},
      {"failing", true, "", true},
  };
  DiskFiles files(d.path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ByteReader> in;
    {
      // Root reads any file; the station's own user does not.
      std::optional<test::AsOrdinaryUser> user;
      if (std::string(c.name) == "unreadable") user.emplace();
      in = files.openRead(c.name);
    }
    ASSERT_EQ(in != nullptr, c.opens);
    if (!in) continue;
    std::string got;
    int b;
    while ((b = in->next()) >= 0) got += static_cast<char>(b);
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(b, c.fails ? ByteReader::kError : ByteReader::kEnd);
  }
  ::close(writer);
}

TEST(DiskFilesRead, AReaderAsksBeforeEachBlockAndStopsAsAReadError) {
  TempDir d;
  const std::string content(200 * 1024, 'E');
  writeFile(d / "long", content);
  int asked = 0;
  int stopAfter = 1000;
  DiskFiles files(d.path, [&] { return ++asked > stopAfter; });
  auto whole = files.openRead("long");
  ASSERT_TRUE(whole);
  EXPECT_EQ(readAll(*whole), content);
  EXPECT_EQ(asked, 5);  // four blocks and the end
  asked = 0;
  stopAfter = 2;
  auto stopped = files.openRead("long");
  ASSERT_TRUE(stopped);
  std::size_t n = 0;
  int b;
  while ((b = stopped->next()) >= 0) ++n;
  EXPECT_EQ(b, ByteReader::kError);
  EXPECT_EQ(n, 2u * 64 * 1024);
}

}  // namespace
}  // namespace cw
