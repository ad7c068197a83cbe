// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_session.h"

namespace cw::test {
namespace {

constexpr const char* kIdFile = "IDERDAT.DAT";
constexpr Periods kMenuUp = ticks(200);  // the start-up sounds are long over

// A row as `row()` gives it: the text at a 1-based column, trailing blanks removed.
std::string at(int column, const std::string& text) {
  std::string s = std::string(static_cast<std::size_t>(column - 1), ' ') + text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string screenOf(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::string> lines(Screen::kRows);
  for (const auto& [r, text] : rows) lines[static_cast<std::size_t>(r - 1)] = text;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

const std::vector<std::pair<int, std::string>> kHeading = {
    {2, at(15, "             Brenvik Amateur Radio")},
    {4, at(15, "          Morse Code Training Program")},
    {5, at(15, "_______________________________________________")},
};

std::vector<std::pair<int, std::string>> editorRows() {
  auto rows = kHeading;
  rows.insert(rows.end(), {
      {6, at(15, "              IDERDAT.DAT file editor")},
      {8, at(15, "            This is your Station ID file.")},
      {11, at(15, "   Press <\xC4\xC4\xD9 ENTER twice when done with text input.")},
      {12, at(10, " Usable charaters are ABC... or abcdefghijklmnopqrstuvwxyz")},
      {13, at(10, " 1 2 3 4 5 6 7 8 9 0 , - ? . /   BT is =  AR is +  SK is *")},
      {15, at(15, " Enter text below to be stored in the file:")},
      {18, "Input text: ?"},
  });
  return rows;
}

// Types `text` one key a period from `from` on; returns the moment after it.
Periods type(SimSession& s, Periods from, const std::string& text) {
  s.typeText(from, text);
  return from + text.size();
}

// The keyed tones from `from` on as dots and dashes, one after the other: a
// tone at least twice as long as the shortest one is a dash.
std::string tonesFrom(const SimSession& s, Periods from) {
  std::vector<std::uint32_t> lengths;
  for (const auto& snd : s.sound.sounds)
    if (snd.start >= from && !isSilent(snd.hz)) lengths.push_back(snd.length);
  if (lengths.empty()) return {};
  std::uint32_t shortest = lengths[0];
  for (auto l : lengths) shortest = std::min(shortest, l);
  std::string out;
  for (auto l : lengths) out += l >= 2 * shortest ? '-' : '.';
  return out;
}

bool keyedToneFrom(const SimSession& s, Periods from) {
  for (const auto& snd : s.sound.sounds)
    if (snd.start >= from && snd.hz == 1000) return true;
  return false;
}

// The editor opened once the viewer has read `file` (F, any key, B), so that
// the loader holds its text; returns the moment from which to type.
Periods editorHoldingTheFile(SimSession& s, const std::string& file) {
  s.files.files[kIdFile] = file;
  s.terminal.type(kMenuUp, "f");
  s.terminal.type(kMenuUp + 1, "x");  // leaves the viewer
  s.terminal.type(kMenuUp + 2, "b");
  return kMenuUp + 3;
}

// ---------------------------------------------------------------- editor

TEST(IdEditor, ScreenWaitsForTheTextAtRow18) {
  SimSession s;
  s.terminal.type(kMenuUp, "b");
  EXPECT_EQ(s.run(), -1);  // still waiting for the line
  EXPECT_EQ(s.screenText(), screenOf(editorRows()));
  EXPECT_EQ(s.platform.display.screen.row, 18);
  EXPECT_EQ(s.platform.display.screen.column, 15);
}

TEST(IdEditor, WritesTheIdFileLineAndTakesTheText) {
  const std::string long255(255, 'K');
  const struct {
    std::string typed;
    std::string file;
    std::string idText;
  } cases[] = {
      {"TEST", std::string("\x22\x54\x45\x53\x54\x22\x0D\x0A", 8), "TEST"},
      {"\"A, B\"", "\"A, B\"\r\n", "A, B"},
      {"  AB  ", "\"AB\"\r\n", "AB"},
      {"\"  AB  \"", "\"  AB  \"\r\n", "  AB  "},
      {"test beacon", "\"test beacon\"\r\n", "test beacon"},
      {long255, "\"" + long255 + "\"\r\n", long255},  // 259 bytes, one line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SimSession s;
    s.files.files[kIdFile] = "\"OLD\"\r\n";
    s.terminal.type(kMenuUp, "b");
    type(s, kMenuUp + 1, c.typed + "\r");
    EXPECT_EQ(s.run(), -1);
    EXPECT_EQ(s.files.files[kIdFile], c.file);
    EXPECT_EQ(s.st.run.idText, c.idText);
    EXPECT_EQ(s.st.run.idLoaded, 1);
    EXPECT_EQ(s.row(5), at(15, "                 Program Menu"));  // back at the menu
  }
}

TEST(IdEditor, KeysTheSavedTextAtOnceWithoutReadingTheFile) {
  SimSession s;
  s.files.files[kIdFile] = "\"OLD\"\r\n";
  s.terminal.type(kMenuUp, "b");
  const Periods enter = type(s, kMenuUp + 1, "TEST");
  type(s, enter, "\r");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(tonesFrom(s, enter), "-" "." "..." "-");
  EXPECT_EQ(s.files.opens, 0);
}

// A refused answer (a comma outside quotes, nothing, a double quote) is asked
// again; only the text finally accepted is stored and held.
TEST(IdEditor, RefusedAnswersAreAskedAgainAndOnlyTheAcceptedTextIsStored) {
  const struct { const char* typed; const char* stored; } cases[] = {
      {"A, B\rC\r", "C"},
      {"\rNEW\r", "NEW"},
      {"   \rNEW\r", "NEW"},
      {"AB\"CD\rABCD\r", "ABCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SimSession s;
    s.terminal.type(kMenuUp, "b");
    type(s, kMenuUp + 1, c.typed);
    EXPECT_EQ(s.run(), -1);
    EXPECT_EQ(s.files.files[kIdFile], "\"" + std::string(c.stored) + "\"\r\n");
    EXPECT_EQ(s.st.run.idText, c.stored);
  }
}

TEST(IdEditor, EmptyAnswerWithAHeldTextWritesItBackAndKeysIt) {
  SimSession s;
  const Periods enter = editorHoldingTheFile(s, "OLD, X\r\n");  // unquoted: the loader takes OLD
  s.terminal.type(enter, "\r");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.files.files[kIdFile], "\"OLD\"\r\n");
  EXPECT_EQ(s.st.run.idText, "OLD");
  EXPECT_EQ(tonesFrom(s, enter), "---" ".-.." "-..");
}

TEST(IdEditor, EmptyAnswerWithNothingHeldRedrawsAndAsksAgain) {
  SimSession s;
  s.files.files[kIdFile] = "\"OLD\"\r\n";  // not consulted by the editor
  s.terminal.type(kMenuUp, "b");
  type(s, kMenuUp + 1, "   \r\r");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.screenText(), screenOf(editorRows()));
  EXPECT_EQ(s.files.files[kIdFile], "\"OLD\"\r\n");
  EXPECT_EQ(s.files.opens, 0);
  EXPECT_EQ(s.st.run.idText, "");
}

TEST(IdEditor, NewTextReplacesTheHeldOneForKeyingAndViewing) {
  SimSession s;
  const Periods typed = type(s, editorHoldingTheFile(s, "\"OLD\"\r\n"), "NEW\r");
  s.terminal.type(typed + ticks(100), "f");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(tonesFrom(s, typed), "-." "." ".--");
  EXPECT_EQ(s.row(12), at(10, "===> NEW"));
}

TEST(IdEditor, RefusesATextHoldingADoubleQuoteAndAsksAgain) {
  SimSession s;
  s.files.files[kIdFile] = "\"OLD\"\r\n";
  s.terminal.type(kMenuUp, "b");
  type(s, kMenuUp + 1, "AB\"CD\r");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.files.files[kIdFile], "\"OLD\"\r\n");
  EXPECT_EQ(s.st.run.idText, "");
  EXPECT_EQ(s.row(18), "Input text: ? AB\"CD");
  EXPECT_EQ(s.row(19), "A double quote (\") cannot be stored in the ID. Please type it again.");
  EXPECT_EQ(s.row(20), "Input text: ?");
  EXPECT_FALSE(keyedToneFrom(s, kMenuUp));
}

TEST(IdEditor, HeldTextWithADoubleQuoteIsNotWrittenBackOnAnEmptyAnswer) {
  SimSession s;
  s.terminal.type(editorHoldingTheFile(s, "AB\"CD\r\n"), "\r");  // unquoted: the quote belongs to the text
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.files.files[kIdFile], "AB\"CD\r\n");
  EXPECT_EQ(s.row(19), "A double quote (\") cannot be stored in the ID. Please type it again.");
}

TEST(IdEditor, HotKeyWhileTypingLeavesTheOldFileAndTheHeldText) {
  for (int f : {1, 2, 10}) {
    SCOPED_TRACE(f);
    SimSession s;
    const Periods typing = type(s, editorHoldingTheFile(s, "\"OLD\"\r\n"), "NE");
    s.terminal.type(typing, fkey(f));
    const Periods enter = type(s, typing + 1, "W\r");
    const int status = s.run();
    EXPECT_EQ(status, f == 10 ? 0 : -1);
    EXPECT_EQ(s.files.files[kIdFile], "\"OLD\"\r\n");
    EXPECT_EQ(s.st.run.idText, "OLD");
    EXPECT_FALSE(keyedToneFrom(s, enter));
    if (f != 10) {
      EXPECT_EQ(s.row(5), at(15, "                 Program Menu"));
    }
  }
}

TEST(IdEditor, UnwritableFileKeepsTheOldFileAndTheHeldTextAndSaysSo) {
  SimSession s;
  s.files.readOnly = true;
  const Periods enter = type(s, editorHoldingTheFile(s, "\"OLD\"\r\n"), "NEW\r");
  EXPECT_EQ(s.run(), -1);  // waits for a key
  EXPECT_EQ(s.files.files[kIdFile], "\"OLD\"\r\n");
  EXPECT_EQ(s.st.run.idText, "OLD");
  EXPECT_EQ(s.row(18), "Input text: ? NEW");
  EXPECT_EQ(s.row(19), "IDERDAT.DAT not written (Permission denied); old file and ID kept.");
  EXPECT_EQ(s.row(22), at(15, "            Press <\xC4\xC4\xD9 ENTER when done"));
  EXPECT_FALSE(keyedToneFrom(s, enter));
}

TEST(IdEditor, UnwritableFileReturnsToTheMenuOnAnyKey) {
  SimSession s;
  s.files.readOnly = true;
  s.terminal.type(kMenuUp, "b");
  const Periods t = type(s, kMenuUp + 1, "NEW\r");
  s.terminal.type(t, "a");  // consumed by the wait, so no run mode starts
  s.terminal.type(t + 1, key(kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.files.files.count(kIdFile), 0u);
}

TEST(IdEditor, FailedSaveLeavesTheLoaderItsChanceAtTheFile) {
  // Nothing was loaded before the failed save, so the speed test's ID still
  // comes from the old file.
  SimSession s;
  s.files.files[kIdFile] = "\"OLD\"\r\n";
  s.files.readOnly = true;
  s.terminal.type(kMenuUp, "b");
  const Periods t = type(s, kMenuUp + 1, "NEW\r");
  s.terminal.type(t, "x");
  s.terminal.type(t + 1, "e");
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.st.run.idText, "OLD");
  EXPECT_EQ(s.row(16).substr(0, 8), "OLD  -  ");
}

TEST(IdEditor, HandedOverByTheLoaderEndsAtTheMenu) {
  SimSession s;
  s.files.files[kIdFile] = "\r\nLATER LINE\r\n";  // empty first field
  s.terminal.type(kMenuUp, "f");
  const Periods t = type(s, kMenuUp + 1, "XY\r");
  // Were the viewer drawn after the hand-over, its wait would take the Escape.
  s.terminal.type(t + ticks(200), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.files.files[kIdFile], "\"XY\"\r\n");
  EXPECT_EQ(tonesFrom(s, t), "-..-" "-.--");
}

// ---------------------------------------------------------------- viewer

TEST(IdViewer, ShowsTheTextOfTheFile) {
  SimSession s;
  s.files.files[kIdFile] = "\"TEST BEACON, DE\"\r\n";
  s.terminal.type(kMenuUp, "F");
  EXPECT_EQ(s.run(), -1);
  auto rows = kHeading;
  rows.insert(rows.end(), {
      {6, at(15, "             IDERDAT.DAT file reads ")},
      {12, at(10, "===> TEST BEACON, DE")},
      {22, at(15, "            Press <\xC4\xC4\xD9 ENTER when done")},
  });
  EXPECT_EQ(s.screenText(), screenOf(rows));
  EXPECT_EQ(s.st.run.idText, "TEST BEACON, DE");
}

TEST(IdViewer, LongTextMovesToTheNextRowWhenItDoesNotFit) {
  const struct {
    std::size_t length;
    std::vector<std::pair<int, std::string>> rows;  // rows 12 to 15
  } cases[] = {
      {66, {{12, at(10, "===> " + std::string(66, 'E'))}, {13, ""}}},
      {67, {{12, at(10, "===>")}, {13, std::string(67, 'E')}, {14, ""}}},
      {100, {{12, at(10, "===>")}, {13, std::string(80, 'E')}, {14, std::string(20, 'E')}, {15, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SimSession s;
    s.files.files[kIdFile] = "\"" + std::string(c.length, 'E') + "\"\r\n";
    s.terminal.type(kMenuUp, "f");
    EXPECT_EQ(s.run(), -1);
    for (const auto& [r, text] : c.rows) EXPECT_EQ(s.row(r), text) << "row " << r;
    EXPECT_EQ(s.row(22), at(15, "            Press <\xC4\xC4\xD9 ENTER when done"));
  }
}

TEST(IdViewer, AnyKeyReturnsToTheMenuAndIsConsumed) {
  // "a" would start the run mode if the wait left it to the menu.
  for (const std::string& k : {extendedKey(scan::Up), std::string("a"), key(kEnter)}) {
    SimSession s;
    s.files.files[kIdFile] = "\"AB\"\r\n";
    s.terminal.type(kMenuUp, "f");
    s.terminal.type(kMenuUp + 1, k);
    s.terminal.type(kMenuUp + 2, key(kEscape));
    EXPECT_EQ(s.run(), 0);
  }
}

TEST(IdViewer, HotKeyAtTheWaitActs) {
  SimSession s;
  s.files.files[kIdFile] = "\"AB\"\r\n";
  s.terminal.type(kMenuUp, "f");
  s.terminal.type(kMenuUp + 1, fkey(10));
  EXPECT_EQ(s.run(), 0);
}

}  // namespace
}  // namespace cw::test
