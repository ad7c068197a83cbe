// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "program/init_dir.h"

namespace cw {
namespace {

namespace fs = std::filesystem;

// Tests the setting up of a station directory on real files under /tmp. Each test works in its own
// TempDir with a source folder from makeSource; the first three run initStationDir and check its
// result, the last one covers findPracticeFiles, the search for a source folder. slurp and spit
// use binary mode, so file contents are compared byte for byte, line ends included.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Owns one directory for the length of a test: the destructor removes the whole tree, so paths
// below it are gone once the object leaves scope.
struct TempDir {
  TempDir() {
    // A writable array, since mkdtemp replaces the XXXXXX in place.
    char tmpl[] = "/tmp/cwstation-init-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// A source folder of ten small practice files, each naming itself.
fs::path makeSource(const fs::path& root) {
  const fs::path src = root / "share";
  fs::create_directories(src);
  for (const char* name : practiceFileNames()) spit(src / name, std::string("CQ DE ") + name + "\r\n");
  return src;
}

TEST(InitDir, CopiesAllTenIntoANewNestedDirectory) {
  TempDir t;
  const fs::path src = makeSource(t.path);
  const fs::path dir = t.path / "a" / "station";
  const InitResult r = initStationDir(dir.string(), src.string());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.copied.size(), 10u);
  EXPECT_TRUE(r.kept.empty());
  for (const char* name : practiceFileNames()) EXPECT_EQ(slurp(dir / name), std::string("CQ DE ") + name + "\r\n");
}

TEST(InitDir, LeavesFilesAlreadyThereUntouched) {
  TempDir t;
  const fs::path src = makeSource(t.path);
  const fs::path dir = t.path / "station";
  fs::create_directories(dir);
  spit(dir / "1B-3", "OUR OWN QSO\r\n");
  spit(dir / "IDERDAT.DAT", "\"DE TEST\"\r\n");
  const InitResult r = initStationDir(dir.string(), src.string());
  EXPECT_EQ(r.error, "");
  // Nine copied and one kept make up the ten practice files; IDERDAT.DAT is not among them and so
  // appears in neither list.
  EXPECT_EQ(r.copied.size(), 9u);
  EXPECT_EQ(r.kept, std::vector<std::string>{"1B-3"});
  EXPECT_EQ(slurp(dir / "1B-3"), "OUR OWN QSO\r\n");
  EXPECT_EQ(slurp(dir / "IDERDAT.DAT"), "\"DE TEST\"\r\n");
  // A second run changes nothing and copies nothing.
  const InitResult again = initStationDir(dir.string(), src.string());
  EXPECT_EQ(again.error, "");
  EXPECT_TRUE(again.copied.empty());
  EXPECT_EQ(again.kept.size(), 10u);
}

TEST(InitDir, ClearErrors) {
  TempDir t;
  const fs::path src = makeSource(t.path);
  spit(t.path / "plain", "x");
  EXPECT_NE(initStationDir((t.path / "plain").string(), src.string()).error, "");
  // Here the plain file stands where a parent directory would have to be.
  EXPECT_NE(initStationDir((t.path / "plain" / "sub").string(), src.string()).error, "");
  const fs::path empty = t.path / "empty";
  fs::create_directories(empty);
  const InitResult r = initStationDir((t.path / "dest").string(), empty.string());
  EXPECT_NE(r.error.find("cannot read"), std::string::npos) << r.error;
}

TEST(InitDir, FindsTheFirstFolderHoldingAllTen) {
  TempDir t;
  const fs::path full = makeSource(t.path);
  const fs::path partial = t.path / "partial";
  fs::create_directories(partial);
  spit(partial / "1B-1", "x");
  // The missing folder and the one with a single file are passed over, so the third is the answer.
  EXPECT_EQ(findPracticeFiles({(t.path / "none").string(), partial.string(), full.string()}), full.string());
  EXPECT_EQ(findPracticeFiles({partial.string()}), "");
  EXPECT_FALSE(practiceFileFolders().empty());
}

}  // namespace
}  // namespace cw
