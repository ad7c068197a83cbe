// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile working directories on disk, through the ID loader, the QSO reader
// and the ID editor: nothing waits on a FIFO or reads a device for ever; what
// is no regular file counts as a file that cannot be read, and is never
// replaced; a linked ID file is read and written through its link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/top_level.h"
#include "platform/files/disk_files.h"
#include "station/qso.h"
#include "station/qso_file.h"
#include "station/station_id.h"
#include "support/disk.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// A station on the simulated machine whose working directory is a real one.
struct DiskStation {
  Deadline deadline{20};
  DiskStation() {
    platform.sound.addOutput(sound);
    setDefaults(st.settings);
    st.records.log = [this](const LogRecord& r) { records.push_back(r); };
  }
  TempDir dir;
  TempDir elsewhere;
  std::string zero = zeroDevice(elsewhere);
  SimClock clock;
  SimTerminal terminal{clock};
  SoundTimeline sound;
  DiskFiles files{dir.path};
  Notices notices;
  Platform platform{clock, clock, terminal, files, notices};
  Station st{platform};
  std::vector<LogRecord> records;
};

struct Hostile {
  const char* name;
  // Makes `name` in the station's directory.
  std::function<void(DiskStation&, const std::string& name)> make;
  bool ordinaryUser = false;  // root would read it all the same
  bool readable = false;      // the loader and the reader get the linked file's text
  bool writable = false;      // the editor writes through it
};

const std::vector<Hostile>& hostiles() {
  static const std::vector<Hostile> all = {
      {"FIFO", [](DiskStation& d, const std::string& n) { ::mkfifo((d.dir / n).c_str(), 0644); }},
      {"link to a device reading zeros",
       [](DiskStation& d, const std::string& n) { ::symlink(d.zero.c_str(), (d.dir / n).c_str()); }},
      {"directory", [](DiskStation& d, const std::string& n) { ::mkdir((d.dir / n).c_str(), 0755); }},
      {"dangling link",
       [](DiskStation& d, const std::string& n) { ::symlink((d.elsewhere / "gone").c_str(), (d.dir / n).c_str()); },
       false, false, true},
      {"unreadable file",
       [](DiskStation& d, const std::string& n) {
         writeFile(d.dir / n, "\"ELSEWHERE\"\r\n");
         ::chmod((d.dir / n).c_str(), 0);
       },
       true},
      {"link to a file elsewhere",
       [](DiskStation& d, const std::string& n) {
         writeFile(d.elsewhere / "real", "\"ELSEWHERE\"\r\n");
         ::symlink((d.elsewhere / "real").c_str(), (d.dir / n).c_str());
       },
       false, true, true},
  };
  return all;
}

TEST(HostileFiles, TheIdLoaderTakesAnythingButARegularFileForAFileThatCannotBeRead) {
  for (const auto& h : hostiles()) {
    SCOPED_TRACE(h.name);
    DiskStation d;
    h.make(d, kStationIdFile);
    std::optional<AsOrdinaryUser> user;
    if (h.ordinaryUser) user.emplace();
    EXPECT_EQ(loadStationId(d.st), h.readable ? IdLoad::Held : IdLoad::Failed);
    EXPECT_EQ(d.st.run.idText, h.readable ? "ELSEWHERE" : "");
    EXPECT_EQ(d.st.run.idLoaded, 1);
    // Nothing on the screen; a NOTICE in the log.
    if (h.readable) {
      EXPECT_TRUE(d.records.empty());
    } else {
      ASSERT_EQ(d.records.size(), 1u);
      EXPECT_EQ(d.records[0].kind, "NOTICE");
      EXPECT_EQ(d.records[0].text,
                "no station ID: IDERDAT.DAT is missing, unreadable or empty; the IDs key no text until menu B writes one");
    }
    EXPECT_TRUE(d.terminal.notices.empty());
  }
}

TEST(HostileFiles, TheQsoReaderEndsTheQsoAfterItsHeaderAsForAMissingFile) {
  for (const auto& h : hostiles()) {
    SCOPED_TRACE(h.name);
    DiskStation d;
    for (int n = 1; n <= 5; ++n) h.make(d, "1B-" + std::to_string(n));
    std::optional<AsOrdinaryUser> user;
    if (h.ordinaryUser) user.emplace();
    startQso(d.st);
    // The screen keeps its silent fallback; the log says why the text is missing.
    ASSERT_EQ(d.records.size(), h.readable ? 1u : 2u);
    if (!h.readable) {
      EXPECT_EQ(d.records[1].kind, "NOTICE");
      EXPECT_EQ(d.records[1].text.rfind("1B-", 0), 0u);
      EXPECT_NE(d.records[1].text.find(" is missing, unreadable or empty: the QSO keys its header only"), std::string::npos);
    }
    EXPECT_EQ(d.records[0].kind, "QSO13");
    // The QSO reader takes the whole first line: the quotes are its text.
    EXPECT_EQ(d.records[0].text, h.readable ? "\"ELSEWHERE\"" : "");
    EXPECT_FALSE(d.records[0].cut);
    EXPECT_EQ(d.st.run.burstCount, 0);
  }
}

TEST(HostileFiles, TheEditorWritesOnlyARegularFileOrThroughALink) {
  constexpr Periods kMenuUp = ticks(200);
  for (const auto& h : hostiles()) {
    SCOPED_TRACE(h.name);
    DiskStation d;
    h.make(d, kStationIdFile);
    struct stat before {};
    ::lstat((d.dir / kStationIdFile).c_str(), &before);
    d.terminal.type(kMenuUp, "b");
    for (std::size_t i = 0; i < 4; ++i) d.terminal.type(kMenuUp + 1 + i, std::string(1, "NEW\r"[i]));
    d.clock.setLimit(ticks(3000));
    {
      std::optional<AsOrdinaryUser> user;
      if (h.ordinaryUser) user.emplace();
      try {
        runProgram(d.st);
      } catch (const SimEnded&) {
      }
    }
    struct stat after {};
    ::lstat((d.dir / kStationIdFile).c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);  // a link stays a link, a FIFO a FIFO
    struct stat device {};
    ::stat(d.zero.c_str(), &device);
    EXPECT_TRUE(S_ISCHR(device.st_mode));  // the device a link names is not replaced either
    const std::string screen = screenTextOf(d.platform.display.screen);
    if (h.writable) {
      EXPECT_EQ(readFile(d.dir / kStationIdFile), "\"NEW\"\r\n");
      EXPECT_EQ(d.st.run.idText, "NEW");
      ASSERT_FALSE(d.records.empty());
      EXPECT_EQ(d.records.back().text, "NEW");  // and keyed it
    } else {
      EXPECT_NE(screen.find("IDERDAT.DAT not written ("), std::string::npos) << screen;
      EXPECT_NE(screen.find("); old file and ID kept."), std::string::npos) << screen;
      EXPECT_EQ(d.st.run.idText, "");
    }
    EXPECT_EQ(namesIn(d.dir.path), kStationIdFile);  // no temporary left
  }
}

// A file without a line end (a sparse file of gigabytes, a hundred megabytes
// of text) is read only to the bound, which counts as its end, and the cut is
// said; a line that ends before the bound is read as ever.
TEST(HostileFiles, AFileWithoutALineEndIsReadNoFurtherThanTheBound) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> make;
    std::string qso;  // the QSO reader's text
    std::string id;   // the ID loader's
    bool cut;
  } cases[] = {
      {"8 GB of zeros", [](const std::string& p) { ASSERT_EQ(::truncate((writeFile(p, ""), p).c_str(), 8LL << 30), 0); },
       "", "", true},
      {"100 MB of text", [](const std::string& p) { writeFile(p, std::string(100 << 20, 'E')); },
       std::string(kFirstLineBytes, 'E'), std::string(kFirstLineBytes, 'E'), true},
      {"the bound exactly", [](const std::string& p) { writeFile(p, std::string(kFirstLineBytes, 'E')); },
       std::string(kFirstLineBytes, 'E'), std::string(kFirstLineBytes, 'E'), false},
      {"a byte past it", [](const std::string& p) { writeFile(p, std::string(kFirstLineBytes + 1, 'E')); },
       std::string(kFirstLineBytes, 'E'), std::string(kFirstLineBytes, 'E'), true},
      {"a line that ends", [](const std::string& p) { writeFile(p, "CQ DE TEST\r\n" + std::string(1 << 20, 'E')); },
       "CQ DE TEST", "CQ DE TEST", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DiskStation d;
    c.make(d.dir / "1B-1");
    c.make(d.dir / kStationIdFile);
    const auto qso = readFileInSteps(d.platform, "1B-1", readQsoLine);
    ASSERT_TRUE(qso);
    EXPECT_EQ(*qso, c.qso);
    // Said as a machine notice: shown at the next step boundary, and logged.
    showNotices(d.platform);
    const auto said = [&d](const std::string& line) {
      return std::count(d.terminal.notices.begin(), d.terminal.notices.end(), line);
    };
    EXPECT_EQ(said(firstLineCut("1B-1")), c.cut ? 1 : 0);
    // The loader: an empty field is the editor's turn, as at a file's end.
    EXPECT_EQ(loadStationId(d.st), c.id.empty() ? IdLoad::Editor : IdLoad::Held);
    EXPECT_EQ(d.st.run.idText, c.id);
    showNotices(d.platform);
    EXPECT_EQ(said(firstLineCut(kStationIdFile)), c.cut ? 1 : 0);
    EXPECT_EQ(std::count_if(d.records.begin(), d.records.end(), [](const LogRecord& r) { return r.kind == "NOTICE"; }),
              c.cut ? 2 : 0);
    // The beacon's reading of the ID, on its own.
    std::string text;
    bool cut = false;
    readStationIdFile(d.files, text, &cut);
    EXPECT_EQ(cut, c.cut);
  }
}

}  // namespace
}  // namespace cw::test
