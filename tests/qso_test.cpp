// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "keyer/morse_table.h"
#include "station/qso.h"
#include "station/qso_file.h"
#include "support/reader_case.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

using namespace std::string_literals;

// Each case pairs raw file bytes with the text readQsoLine must give for them. A missing line and
// an empty one are different results: no bytes at all give kNone, while a lone CR LF, or a lone
// NUL that is dropped, gives an empty text.
class QsoLine : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(QsoLine, FirstLineByTheRules) {
  const ReaderCase& c = GetParam();
  StringReader in(c.bytes, c.failAtEnd);
  EXPECT_EQ(readQsoLine(in), c.text);
}

// A CR ends the line unless it comes right after an LF, and an LF alone does not: "AB\n\rCD\rEF"
// runs past its first CR and stops at the second. 0x1A counts as the end of the data. A read error
// costs the line only if it comes before the line's end. The s suffix keeps NUL bytes in a
// literal, and the literals are split after \x1A because C, D, A and B would otherwise be read as
// further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Files, QsoLine,
    ::testing::Values(
        ReaderCase{"CrLfLines", "CQ CQ DE N0AB K\r\nSECOND\r\n", "CQ CQ DE N0AB K"},
        ReaderCase{"NoLineEnd", "CQ DE N0AB", "CQ DE N0AB"},
        ReaderCase{"EmptyFirstLine", "\r\nSECOND\r\n", ""},
        ReaderCase{"LfLinesAreOneText", "AB\nCD\nEF\n", "AB\nCD\nEF\n"},
        ReaderCase{"CrAfterLfStaysInText", "AB\n\rCD\rEF", "AB\n\rCD"},
        ReaderCase{"BlanksQuotesCommasKept", "  \"UR RST 599, OK\"  \r\n", "  \"UR RST 599, OK\"  "},
        ReaderCase{"NulDropped", "A\0B\0\r\n"s, "AB"},
        ReaderCase{"CtrlZEnds", "AB\x1A" "CD\r\n", "AB"},
        ReaderCase{"CtrlZFirst", "\x1A" "AB\r\n", kNone},
        ReaderCase{"Empty", "", kNone},
        ReaderCase{"OnlyNul", "\0"s, ""},
        ReaderCase{"LongLine", std::string(70000, 'E') + "\r\n", std::string(70000, 'E')},
        ReaderCase{"ErrorBeforeLineEnd", "AB", kNone, true},
        ReaderCase{"ErrorAfterLineEnd", "AB\r\n", "AB", true},
        ReaderCase{"ErrorAtOnce", "", kNone, true}),
    [](const auto& info) { return std::string(info.param.name); });


// --- QSOs on the simulated station --------------------------------------------

constexpr Periods kAfterStartUp = ticks(200);
// The identification as the transcript shows it. It ends in the same "  -  TIME" as a keyed QSO
// text, so checks on texts must leave it out by name.
const std::string kId = "AB  -  TIME";

using Line = TranscriptLine;

// Menu A with the ID "AB" and ten practice files "QSO <name>", until the n-th
// identification.
struct QsoSession : TranscriptSession {
  // The count goes up only on an ID line, since && skips the increment for other lines. With
  // stopAtId 2 the first ID passes and the second stops the run, leaving one whole QSO between
  // them. The lambda holds this, so a session must stay where it was built.
  explicit QsoSession(int stopAtId) {
    addStationFiles(s.files);
    stopWhen = [this, stopAtId](const Line& l) { return l.text == kId && ++ids == stopAtId; };
  }
  int run() { return runFromMenuA(kAfterStartUp); }
  // Takes the half-open range from..to and cuts it at the end of the transcript, so a run that
  // stopped early shows up as a failed comparison and not as a read past the end.
  std::vector<std::string> texts(std::size_t from, std::size_t to) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) out.push_back(lines[i].text);
    return out;
  }
  int ids = 0;
};

// One state of the first QSO's file and what the station keys for it. No bytes means the file is
// absent; an empty string means it is there without data.
struct QsoFileCase {
  const char* name;
  std::optional<std::string> bytes;  // the first QSO's file "1B-5"; none: missing
  std::vector<std::string> keyed;    // the QSO's lines
  bool readFailing = false;
};

// GoogleTest finds this through the parameter's namespace and names the case by it in its
// messages, instead of dumping the object's bytes.
void PrintTo(const QsoFileCase& c, std::ostream* os) { *os << c.name; }

class QsoFileInRunMode : public ::testing::TestWithParam<QsoFileCase> {};

// The first QSO of a fresh program reads "1B-5". Whatever the file gives, the
// counts restart at 0 and the next QSO after the ID takes the other group.
TEST_P(QsoFileInRunMode, FirstQso) {
  const QsoFileCase& c = GetParam();
  // Stopping at the second ID leaves the ID, the empty line after it, the lines of the first QSO
  // and the closing ID.
  QsoSession r(2);
  if (c.bytes) r.s.files.files["1B-5"] = *c.bytes;
  else r.s.files.files.erase("1B-5");
  if (c.readFailing) r.s.files.readFailing.insert("1B-5");
  ASSERT_EQ(r.run(), 0);
  // The slice below starts at 2 and ends before the last line, so both the opening pair and a
  // closing ID have to be there.
  ASSERT_GE(r.lines.size(), 3u);
  ASSERT_EQ(r.lines.back().text, kId);
  EXPECT_EQ(r.texts(2, r.lines.size() - 1), c.keyed);
  // Both counts have run on from their restart to 300 by the next ID, and do so in every case: an
  // unreadable file leads back the same way as a keyed one.
  EXPECT_EQ(r.lines.back().idCount, 300);
  EXPECT_EQ(r.lines.back().burstCount, 300);
  // Holds for the failed reads as well: the file is closed on those paths too.
  EXPECT_EQ(r.s.files.openNow, 0);
  // Headers at speedSlow (unit 6), texts at their group's speed (unit 3 or 2).
  for (const Line& l : r.lines) {
    if (l.text.find("WPM QSO") != std::string::npos) {
      EXPECT_EQ(l.unit, 6) << l.text;
    }
    if (l.text.find("  -  TIME") == std::string::npos || l.text == kId) continue;
    // The group is told from the text itself, which works because the station's group C files
    // carry their own name, as in "QSO 1C-4". A text without "1C-", such as "CQ DE N0AB K", is
    // held to group B's speed.
    const bool groupC = l.text.find("1C-") != std::string::npos;
    EXPECT_EQ(l.speedCurrent, groupC ? 22 : 15) << l.text;
    EXPECT_EQ(l.unit, groupC ? 2 : 3) << l.text;
  }
}

// The header is keyed before the file has given its line, so a file that gives none still leaves
// this one line, with no "TIME" after it.
const std::vector<std::string> kHeaderOnly = {"13 WPM QSO"};

// An empty first line moves on to the other group, but no line at all ends the QSO after its
// header. In the case with blanks, the two that end the line stand before the two of "  -  TIME",
// hence four in a row.
INSTANTIATE_TEST_SUITE_P(
    Files, QsoFileInRunMode,
    ::testing::Values(
        QsoFileCase{"CrLfLines", "CQ DE N0AB K\r\nSECOND\r\n", {"13 WPM QSO", "TIME", "CQ DE N0AB K  -  TIME", ""}},
        QsoFileCase{"BlanksAndQuotesKept", "  \"QSO 1B-5\", K  \r\n",
                    {"13 WPM QSO", "TIME", "  \"QSO 1B-5\", K    -  TIME", ""}},
        // The new pick draws with the low byte one step on.
        QsoFileCase{"EmptyFirstLineTakesTheOtherGroup", "\r\nSECOND\r\n",
                    {"13 WPM QSO", "20 WPM QSO", "TIME", "QSO 1C-4  -  TIME", ""}},
        QsoFileCase{"Missing", std::nullopt, kHeaderOnly},
        QsoFileCase{"NoData", "", kHeaderOnly},
        QsoFileCase{"CtrlZFirst", "\x1A" "QSO\r\n", kHeaderOnly},
        QsoFileCase{"ReadFailsInTheLine", "QSO 1B-5", kHeaderOnly, true},
        QsoFileCase{"ReadFailsAfterTheLine", "QSO 1B-5\r\n", {"13 WPM QSO", "TIME", "QSO 1B-5  -  TIME", ""}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The group turns with each pick, not with each QSO. The empty 1B-5 uses up two picks, B then C,
// so the second QSO starts at B again.
TEST(Qso, NextQsoAfterAnEmptyGroupBFileIsGroupBAgain) {
  QsoSession r(3);
  r.s.files.files["1B-5"] = "\r\n";
  ASSERT_EQ(r.run(), 0);
  std::vector<std::string> headers;
  for (const Line& l : r.lines)
    if (l.text.find("WPM QSO") != std::string::npos) headers.push_back(l.text);
  EXPECT_EQ(headers, (std::vector<std::string>{"13 WPM QSO", "20 WPM QSO", "13 WPM QSO"}));
}

// With every first line empty, ten headers alternate and the QSO ends as an
// unreadable file ends it: the counts restart and the station identifies again.
TEST(Qso, AllFilesEmptyEndsAfterTenPicks) {
  QsoSession r(3);
  // IDERDAT.DAT is not a practice file and keeps its bytes, so the ID still reads as kId.
  for (auto& [name, bytes] : r.s.files.files)
    if (name != "IDERDAT.DAT") bytes = "\r\nSECOND LINE\r\n";
  ASSERT_EQ(r.run(), 0);
  std::vector<std::string> cycle = {kId, ""};
  // Even picks are group B, odd ones group C, starting from B. Ten is an even number, so the
  // second round starts at B as well and the same cycle can be expected twice.
  for (int i = 0; i < kEmptyPicksLimit; ++i) cycle.push_back(i % 2 == 0 ? "13 WPM QSO" : "20 WPM QSO");
  std::vector<std::string> expected = cycle;
  expected.insert(expected.end(), cycle.begin(), cycle.end());
  expected.push_back(kId);
  EXPECT_EQ(r.texts(0, r.lines.size()), expected);
  EXPECT_EQ(r.lines.back().idCount, 300);
  EXPECT_EQ(r.lines.back().burstCount, 300);
  // One opening for each pick, ten in each of the two rounds, and one more besides: 21.
  EXPECT_EQ(r.s.files.opens, 1 + 2 * kEmptyPicksLimit);
  EXPECT_EQ(r.s.files.openNow, 0);
}

TEST(Qso, HotKeyWhileTheFileIsOpenClosesItAndLeavesTheCounts) {
  SimClock clock;
  SimTerminal terminal(clock);
  MemoryFiles memory;
  // All five group B names are there because the draw may take any of them; group C is not needed
  // for a first pick.
  for (int n = 1; n <= 5; ++n) memory.files["1B-" + std::to_string(n)] = "QSO\r\n";
  HotKeyOnOpen files(memory);
  Notices notices;
  Platform platform(clock, clock, terminal, files, notices);
  // The platform is built on files, so files can be given its pointer only afterwards, and must
  // have it before startQso opens anything.
  files.platform = &platform;
  Station st(platform);
  setDefaults(st.settings);
  armHotKeys(platform);
  // A value that neither a restart nor a normal run to the ID leaves here, so a change to either
  // count would show.
  st.run.idCount = 590;
  st.run.burstCount = 590;
  EXPECT_THROW(startQso(st), Abandon);
  // One opening shows that the throw came after the file was opened, so the closing checked next
  // is done on the way out.
  EXPECT_EQ(memory.opens, 1);
  EXPECT_EQ(memory.openNow, 0);
  EXPECT_EQ(st.run.idCount, 590);
  EXPECT_EQ(st.run.burstCount, 590);
  // What the pick settled before the file was opened stays: the toggle is 1 and the speed is group
  // B's 15.
  EXPECT_EQ(st.run.qsoToggle, 1);
  EXPECT_EQ(st.settings.speedCurrent, 15);
}


// The practice files shipped beside the program: a first line with CR LF that
// the Morse table can key whole, group B shorter than group C.
TEST(PracticeFiles, EveryShippedFileKeysItsWholeFirstLine) {
  // The extremes start at the far ends, 0 and the largest size_t, so the first file of each group
  // replaces them.
  std::size_t longestB = 0, shortestC = ~std::size_t{0};
  for (const char* group : {"1B-", "1C-"}) {
    for (int n = 1; n <= 5; ++n) {
      const std::string name = group + std::to_string(n);
      SCOPED_TRACE(name);
      std::ifstream file(std::string(CWSTATION_SOURCE_DIR) + "/data/" + name, std::ios::binary);
      ASSERT_TRUE(file) << "missing";
      std::stringstream bytes;
      bytes << file.rdbuf();
      const std::string content = bytes.str();
      StringReader in(content);
      const auto line = readQsoLine(in);
      ASSERT_TRUE(line.has_value());
      EXPECT_GT(line->size(), 80u);
      // The line's length serves as its end's place in the file, which is right only if the reader
      // dropped nothing: a NUL in the line would shift it and fail here.
      EXPECT_EQ(content.substr(line->size(), 2), "\r\n");
      // The cast keeps a byte above 0x7F from becoming a negative number where char is signed.
      for (char c : *line) EXPECT_TRUE(morsePattern(static_cast<unsigned char>(c)).has_value()) << "'" << c << "'";
      if (group[1] == 'B') longestB = std::max(longestB, line->size());
      else shortestC = std::min(shortestC, line->size());
    }
  }
  EXPECT_LT(longestB, shortestC);
}

}  // namespace
}  // namespace cw::test
