// SPDX-License-Identifier: GPL-3.0-or-later
// --set-id: the text taken as the ID editor takes a typed line, what it says
// of the file written, and the --dir it is written into.
#include "program/set_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "program/init_dir.h"
#include "station/station_id.h"
#include "support/disk.h"
#include "support/sim.h"

namespace cw::test {
namespace {

TEST(SetId, TheTypedTextAsTheEditorTakesIt) {
  const struct {
    const char* typed;
    std::string text;     // code page 437
    std::string problem;
  } cases[] = {
      {"VVV DE N0CALL", "VVV DE N0CALL", ""},
      {"  VVV  ", "VVV", ""},
      {"\xce\xa9 DE TEST", "\xea DE TEST", ""},  // Omega is in code page 437
      {"TAB\tHERE", "", "cannot hold a control character"},
      {"ESC\x1bHERE", "", "cannot hold a control character"},
      {"DEL\x7fHERE", "", "cannot hold a control character"},
      {"\xe2\x82\xac 5", "", "has a character that the station's code page 437 lacks"},
      {"   ", "", "needs a text to key"},
      {"A \"B\"", "", "cannot hold a double quote (\"): the ID file keeps the text between two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const TypedId id = idOfTyped(c.typed);
    EXPECT_EQ(id.text, c.text);
    EXPECT_EQ(id.problem, c.problem);
  }
  EXPECT_EQ(idOfTyped(std::string(256, 'A')).problem, "holds more than 255 characters, the ID editor's longest line");
}

// What the program says it wrote is what the file holds.
TEST(SetId, SaysTheIdAsWritten) {
  MemoryFiles files;
  char* said = nullptr;
  std::size_t saidSize = 0;
  std::FILE* out = ::open_memstream(&said, &saidSize);
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(setIdMain("  VVV \xce\xa9  ", files, out, err), 0);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(files.files[kStationIdFile], "\"VVV \xea\"\r\n");
  EXPECT_EQ(std::string(said, saidSize), "IDERDAT.DAT written: the station identifies as VVV \xce\xa9\n");
  std::free(said);
}

// Runs `f` in the directory the test started in again afterwards.
template <typename F>
void keepingTheDirectory(F f) {
  char here[PATH_MAX];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  f();
  ASSERT_EQ(::chdir(here), 0);
}

TEST(StationDir, SaysWhyItCannotBeMadeOrEntered) {
  TempDir dir;
  ::mkdir((dir / "closed").c_str(), 0755);  // root's, not the ordinary user's to write
  writeFile(dir / "file", "x");
  keepingTheDirectory([&] {
    EXPECT_EQ(enterStationDir(dir / "new/station", true), "");
    char now[PATH_MAX];
    ASSERT_NE(::getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), dir / "new/station");
  });
  keepingTheDirectory([&] {
    EXPECT_EQ(enterStationDir(dir / "file/station", true),
              "--dir: cannot create the directory " + (dir / "file/station") + ": Not a directory");
    EXPECT_EQ(enterStationDir(dir / "file", true), "--dir: cannot enter " + (dir / "file") + ": Not a directory");
    EXPECT_EQ(enterStationDir(dir / "gone", false), "--dir: cannot enter " + (dir / "gone") + ": No such file or directory");
    AsOrdinaryUser nobody;
    EXPECT_EQ(enterStationDir(dir / "closed/station", true),
              "--dir: cannot create the directory " + (dir / "closed/station") + ": Permission denied");
  });
}

}  // namespace
}  // namespace cw::test
