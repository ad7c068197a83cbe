// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station/id_field.h"
#include "station/run_mode.h"
#include "station/station_id.h"
#include "support/reader_case.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

using namespace std::string_literals;

// One run of the test below for each ReaderCase, so a new rule of the field needs only a new entry
// in the list.
class IdField : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(IdField, FirstFieldByTheRules) {
  const ReaderCase& c = GetParam();
  // Where failAtEnd is set the reader reports an error after its bytes instead of a plain end; a
  // field closed before that point must still be returned.
  StringReader in(c.bytes, c.failAtEnd);
  EXPECT_EQ(readIdField(in), c.text);
}

// An unquoted field ends at a comma or CR, loses its outer spaces and drops an LF together with a
// CR right behind it: "AB\n\rCD\r\n" gives "ABCD". A quoted one runs to its closing quote and
// keeps commas, blanks and line ends. NULs vanish from both, and Ctrl-Z ends the data. An empty
// field ("") differs from none at all (kNone): "\r\n" holds a first field with nothing in it,
// while "     " ends before any field began. The loader treats the two differently.
INSTANTIATE_TEST_SUITE_P(
    Files, IdField,
    ::testing::Values(
        ReaderCase{"EditorLine", "\"TEST BEACON, DE\"\r\n", "TEST BEACON, DE"},
        ReaderCase{"UnquotedEndsAtComma", "TEST BEACON, DE\r\n", "TEST BEACON"},
        ReaderCase{"UnquotedEndsAtCr", "DE N0CALL BEACON\r\nSECOND\r\n", "DE N0CALL BEACON"},
        ReaderCase{"EmptyFirstLine", "\r\n\"LATER\"\r\n", ""},
        ReaderCase{"EmptyQuotes", "\"\"\r\n", ""},
        ReaderCase{"LeadingLfReadsSecondLine", "\nSECOND LINE\r\n", "SECOND LINE"},
        ReaderCase{"CrAfterLfEndsNothing", "AB\n\rCD\r\n", "ABCD"},
        ReaderCase{"LfAloneThenCrLf", "\n\r\nABC", "ABC"},
        ReaderCase{"UnquotedTrim", "   \t  AB  C   \r\n", "AB  C"},
        ReaderCase{"TrailingTabKept", "AB\t \r\n", "AB\t"},
        ReaderCase{"QuotedKeepsBlanksAndLineEnds", "  \"  A,B\r\nC  \"rest", "  A,B\r\nC  "},
        ReaderCase{"QuotedUnclosedTakesTheRest", "\"AB\r\nCD\r\n", "AB\r\nCD\r\n"},
        ReaderCase{"QuoteInsideUnquotedIsText", "AB\"C\"\r\n", "AB\"C\""},
        ReaderCase{"NulDroppedQuoted", "\"A\0B\"\r\n"s, "AB"},
        ReaderCase{"NulDroppedUnquoted", "A\0B\0\r\n"s, "AB"},
        ReaderCase{"CtrlZEndsQuoted", "\"AB\x1A" "CD\"", "AB"},
        ReaderCase{"CtrlZEndsUnquoted", "AB\x1A" "CD\r\n", "AB"},
        ReaderCase{"CtrlZFirst", "\x1A\"AB\"", kNone},
        ReaderCase{"Empty", "", kNone},
        ReaderCase{"OnlySpaces", "     ", kNone},
        ReaderCase{"SpacesThenCtrlZ", "  \x1A" "AB", kNone},
        ReaderCase{"LongField", "\"" + std::string(5000, 'K') + "\"", std::string(5000, 'K')},
        ReaderCase{"ErrorInsideField", "\"ABC", kNone, true},
        ReaderCase{"ErrorAfterClosedField", "\"ABC\"", "ABC", true},
        ReaderCase{"ErrorBeforeField", "   ", kNone, true}),
    [](const auto& info) { return std::string(info.param.name); });


// --- the loader and the identification on the simulated station -------------

constexpr Periods kAfterStartUp = ticks(200);
const std::string kIdFile = kStationIdFile;

// A station session whose transcript is gathered until its first time stamp
// (the identification's end).
struct IdSession : TranscriptSession {
  // An empty ID is stamped too, as "  -  TIME", so the session also stops where the load failed.
  // Stopping at the first stamp leaves one identification in `lines`.
  IdSession() {
    stopWhen = [](const TranscriptLine& l) { return l.text.find("  -  TIME") != std::string::npos; };
  }
  // With no line gathered, at(0) throws, which fails the test instead of reading past the end.
  std::pair<int, int> countsAtFirstLine() const { return {lines.at(0).idCount, lines.at(0).burstCount}; }
};

// A station ID file and the first line the run mode should key from it. A missing file (no bytes)
// and a file of zero bytes are separate cases.
struct IdFileCase {
  const char* name;
  std::optional<std::string> bytes;  // none: no file
  std::string idLine;                // "" when the editor opens instead
  // The bytes are delivered first and the error comes after them: "\"AB\"" still loads AB, "\"AB"
  // loads nothing.
  bool readFailing = false;
  bool unreadable = false;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// a dump of its bytes.
void PrintTo(const IdFileCase& c, std::ostream* os) { *os << c.name; }

class IdFileInRunMode : public ::testing::TestWithParam<IdFileCase> {};

// Menu A with the file as given: the first identification, at burst 301, or
// the editor when the first field is empty. The file is closed in every case.
TEST_P(IdFileInRunMode, FirstIdentification) {
  const IdFileCase& c = GetParam();
  IdSession r;
  if (c.bytes) r.s.files.files[kIdFile] = *c.bytes;
  if (c.readFailing) r.s.files.readFailing.insert(kIdFile);
  if (c.unreadable) r.s.files.unreadable.insert(kIdFile);
  r.s.terminal.type(kAfterStartUp, "A");
  // The run returns 0 once the stamp is seen, or -1 when the time limit comes first, as it does
  // with the editor waiting for a line nobody types.
  const int status = r.s.run(ticks(100000));
  EXPECT_EQ(r.s.files.openNow, 0);
  if (c.idLine.empty()) {
    EXPECT_EQ(status, -1) << "the editor waits for its line";
    EXPECT_EQ(r.s.row(6), std::string(14, ' ') + "              IDERDAT.DAT file editor");
    EXPECT_TRUE(r.lines.empty());
    // The flag stays 0 when the editor takes over; each of the other cases sets it to 1, even when
    // nothing could be read.
    EXPECT_EQ(r.s.st.run.idLoaded, 0);
    return;
  }
  EXPECT_EQ(status, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].text, c.idLine);
  // Both counts stand at 300 whichever way the load went, so a bad file does not shift the
  // cadence.
  EXPECT_EQ(r.countsAtFirstLine(), std::make_pair(300, 300));
  EXPECT_EQ(r.s.st.run.idLoaded, 1);
}

// What is keyed when no text could be loaded: the stamp with nothing before it. A failed load does
// not keep the run mode from identifying.
const std::string kEmptyId = "  -  TIME";

// An empty idLine stands for the editor. "\r\n" and "\"\"\r\n" hold an empty first field and lead
// there, while a missing, blank or unreadable file gives no field and the run goes on with
// kEmptyId.
INSTANTIATE_TEST_SUITE_P(
    Files, IdFileInRunMode,
    ::testing::Values(IdFileCase{"Quoted", "\"TEST BEACON, DE\"\r\n", "TEST BEACON, DE  -  TIME"},
                      IdFileCase{"Unquoted", "TEST BEACON, DE\r\n", "TEST BEACON  -  TIME"},
                      IdFileCase{"LeadingLf", "\nDE N0CALL\r\n", "DE N0CALL  -  TIME"},
                      IdFileCase{"Missing", std::nullopt, kEmptyId},
                      IdFileCase{"ZeroBytes", "", kEmptyId},
                      IdFileCase{"CtrlZFirst", "\x1A\"AB\"\r\n", kEmptyId},
                      IdFileCase{"OnlySpaces", "    ", kEmptyId},
                      IdFileCase{"CannotOpen", "\"AB\"\r\n", kEmptyId, false, true},
                      IdFileCase{"ReadFailsInField", "\"AB", kEmptyId, true},
                      IdFileCase{"ReadFailsAfterField", "\"AB\"", "AB  -  TIME", true},
                      IdFileCase{"EmptyFirstLine", "\r\n\"AB\"\r\n", ""},
                      IdFileCase{"EmptyQuotes", "\"\"\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StationId, LoaderOutcomes) {
  struct Case {
    const char* name;
    std::string held;
    std::optional<std::string> bytes;
    IdLoad outcome;
    std::string text;
    std::int16_t idLoaded;
    int opens;
  };
  // Text already held wins over the file, which is then not opened. Failed sets idLoaded to 1 just
  // as Held does, so the flag alone does not tell that there is a text. A missing file counts no
  // open, an empty one counts one.
  const Case cases[] = {
      {"HeldFileNotLookedAt", "HELD", "\"OTHER\"\r\n", IdLoad::Held, "HELD", 1, 0},
      {"FromFile", "", "\"DE N0CALL\"\r\n", IdLoad::Held, "DE N0CALL", 1, 1},
      {"EmptyField", "", "\r\n", IdLoad::Editor, "", 0, 1},
      {"Missing", "", std::nullopt, IdLoad::Failed, "", 1, 0},
      {"NoData", "", "", IdLoad::Failed, "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSession s;
    setDefaults(s.st.settings);
    s.st.run.idText = c.held;
    if (c.bytes) s.files.files[kIdFile] = *c.bytes;
    EXPECT_EQ(loadStationId(s.st), c.outcome);
    EXPECT_EQ(s.st.run.idText, c.text);
    EXPECT_EQ(s.st.run.idLoaded, c.idLoaded);
    EXPECT_EQ(s.files.opens, c.opens);
    EXPECT_EQ(s.files.openNow, 0);
  }
}

// The session has no file, and a missing file would leave `opens` at 0 as well, so it is the line
// keyed that proves the held text was used: a look at the disk would have given kEmptyId.
TEST(StationId, HeldTextOutlivesTheFile) {
  IdSession r;
  r.s.st.run.idText = "HELD";
  r.s.terminal.type(kAfterStartUp, "A");
  ASSERT_EQ(r.s.run(ticks(100000)), 0);
  EXPECT_EQ(r.texts(), std::vector<std::string>{"HELD  -  TIME"});
  EXPECT_EQ(r.s.files.opens, 0);
}

// The editor opened by the loader saves, keys the new ID and ends at the main
// menu: the run mode did not start (Escape there ends the program), and menu A
// then runs with the text saved, its cadence from its own start.
TEST(StationId, EmptyFirstFieldHandsOverToTheEditorWhichEndsAtTheMenu) {
  const struct { const char* menuKey; std::vector<std::string> lines; } cases[] = {
      {"\x1b", {}},  // Escape
      {"A", {"DE N0CALL  -  TIME"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menuKey);
    IdSession r;
    r.s.files.files[kIdFile] = "\r\n";
    r.s.terminal.type(kAfterStartUp, "A");
    r.s.typeText(kAfterStartUp + 10, "DE N0CALL\r");
    // By 400 ticks the editor has saved and keyed the new ID and the menu is back, so this key is
    // the menu's and not part of the typed line.
    r.s.terminal.type(kAfterStartUp + ticks(400), c.menuKey);
    ASSERT_EQ(r.s.run(ticks(100000)), 0);
    EXPECT_EQ(r.texts(), c.lines);
    if (!r.lines.empty()) {
      // Counts of 300 show that the cadence began with the second menu key; nothing was carried
      // over from the first.
      EXPECT_EQ(r.countsAtFirstLine(), std::make_pair(300, 300));
    }
    // The editor writes the line in quotes with CR LF, so a comma in an ID would survive the next
    // load.
    EXPECT_EQ(r.s.files.files[kIdFile], "\"DE N0CALL\"\r\n");
    EXPECT_EQ(r.s.files.openNow, 0);
  }
}

// Another screen's loader that fails starts the run mode, which then runs its
// cadence from its own start.
TEST(StationId, FailedLoadFromOtherScreensStartsTheRunMode) {
  // No file is put in place, so the loader fails from both screens.
  for (const char* menu : {"F", "e"}) {
    SCOPED_TRACE(menu);
    IdSession r;
    r.s.terminal.type(kAfterStartUp, menu);
    ASSERT_EQ(r.s.run(ticks(100000)), 0);
    EXPECT_EQ(r.s.st.run.idLoaded, 1);
    EXPECT_EQ(r.texts(), std::vector<std::string>{kEmptyId});
    EXPECT_EQ(r.countsAtFirstLine(), std::make_pair(300, 300));
  }
}

// After F1 the speed test's ID runs the loader, which finds the text held.
TEST(StationId, SpeedTestAfterF1KeysTheHeldText) {
  SimSession s;
  s.st.run.idText = "HELD";
  // F1 comes first, then the speed test, Enter to leave its closing wait, and one tick later
  // Escape at the menu, which ends the run with 0.
  s.terminal.type(kAfterStartUp, fkey(1));
  s.terminal.type(kAfterStartUp + ticks(200), "E");
  s.terminal.type(kAfterStartUp + ticks(2000), "\r");
  s.terminal.type(kAfterStartUp + ticks(2001), key(kEscape));
  ASSERT_EQ(s.run(ticks(100000)), 0);
  EXPECT_EQ(s.files.opens, 0);
  EXPECT_EQ(s.st.run.idLoaded, 1);
}

// The hot key's Abandon passes through the loader with the file open. The file must be closed on
// the way out, and text and flag left untouched, so that the next identification loads from the
// start.
TEST(StationId, HotKeyWhileTheFileIsOpenClosesIt) {
  SimClock clock;
  SimTerminal terminal(clock);
  MemoryFiles memory;
  memory.files[kIdFile] = "\"DE N0CALL\"\r\n";
  HotKeyOnOpen files(memory);
  Notices notices;
  Platform platform(clock, clock, terminal, files, notices);
  // The platform needs the file store to be built and the store needs the platform, so the pointer
  // is set afterwards, before anything is opened.
  files.platform = &platform;
  Station st(platform);
  setDefaults(st.settings);
  armHotKeys(platform);
  EXPECT_THROW(sendStationId(st), Abandon);
  EXPECT_EQ(memory.opens, 1);
  EXPECT_EQ(memory.openNow, 0);
  EXPECT_EQ(st.run.idText, "");
  EXPECT_EQ(st.run.idLoaded, 0);
}

}  // namespace
}  // namespace cw::test
