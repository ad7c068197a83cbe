// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/screen.h"
#include "support/sim_session.h"

namespace cw {
namespace {

// The alphabet starts over every 26 characters, and 80 leaves a remainder of 2 by 26, so a second
// full row starts with C and a third with E. A wrap one column early or late therefore shows as a
// wrong letter.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

struct Put {
  int row;
  int column;
  std::string text;
};

// Lays the texts over 25 blank rows of 80 columns and compares each row whole, so a stray
// character outside the listed texts fails too. Rows and columns count from 1; a text listed past
// column 80 would lengthen its row and never match.
void expectRows(const Screen& s, const std::vector<Put>& puts) {
  std::vector<std::string> rows(Screen::kRows, std::string(Screen::kColumns, ' '));
  for (const auto& p : puts) rows[p.row - 1].replace(p.column - 1, p.text.size(), p.text);
  for (int r = 1; r <= Screen::kRows; ++r) EXPECT_EQ(s.rowText(r), rows[r - 1]) << "row " << r;
}

// One call of printText: where the cursor stands, what is printed, and what the whole screen and
// the cursor must be afterwards. An endColumn of 81 means the cursor waits behind a full row.
struct PrintCase {
  const char* name;
  int row, column;  // cursor before
  std::string text;
  bool lineEnd;
  std::vector<Put> shown;
  int endRow, endColumn;
};

// GoogleTest finds this by the argument's type and uses it to name a failing case, in place of a
// dump of the struct's bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintText : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintText, FitsWrapsAndEnds) {
  const PrintCase& c = GetParam();
  Screen s;
  moveCursor(s, c.row, c.column);
  printText(s, c.text, c.lineEnd);
  expectRows(s, c.shown);
  EXPECT_EQ(s.row, c.endRow);
  EXPECT_EQ(s.column, c.endColumn);
}

// Ten characters from column 71 end in column 80 and stay; from column 72 only nine columns are
// left, so the whole text moves down. A text longer than a row does the same and is then cut at
// 80: 100 letters from column 40 of row 7 fill row 8, put 20 in row 9 and leave the cursor at
// column 21.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintText,
    ::testing::Values(
        PrintCase{"Plain", 3, 15, "Hello", false, {{3, 15, "Hello"}}, 3, 20},
        PrintCase{"LineEnd", 3, 15, "Hello", true, {{3, 15, "Hello"}}, 4, 1},
        PrintCase{"EmptyWithLineEnd", 3, 15, "", true, {}, 4, 1},
        PrintCase{"EmptyWithout", 3, 15, "", false, {}, 3, 15},
        // Ending in column 80 the cursor waits past it; the line end moves one row.
        PrintCase{"FitsExactly", 5, 71, "0123456789", false, {{5, 71, "0123456789"}}, 5, 81},
        PrintCase{"FitsExactlyLineEnd", 5, 71, "0123456789", true, {{5, 71, "0123456789"}}, 6, 1},
        PrintCase{"DoesNotFitStartsNextLine", 5, 72, "0123456789", false, {{6, 1, "0123456789"}}, 6, 11},
        PrintCase{"FullLineFromColumn1", 7, 1, letters(80), false, {{7, 1, letters(80)}}, 7, 81},
        PrintCase{"FullLineLineEnd", 7, 1, letters(80), true, {{7, 1, letters(80)}}, 8, 1},
        PrintCase{"LongWrapsAtColumn80", 7, 1, letters(85), false,
                  {{7, 1, letters(80)}, {8, 1, letters(85).substr(80)}}, 8, 6},
        PrintCase{"LongFromMidLineStartsOnNextLine", 7, 40, letters(100), false,
                  {{8, 1, letters(80)}, {9, 1, letters(100).substr(80)}}, 9, 21},
        PrintCase{"TwoFullLines", 7, 1, letters(160), true, {{7, 1, letters(80)}, {8, 1, letters(160).substr(80)}},
                  9, 1},
        // Row 25 is never written: a wrap or line end from row 24 scrolls.
        PrintCase{"WrapFromRow24Scrolls", 24, 1, letters(81), false,
                  {{23, 1, letters(80)}, {24, 1, letters(81).substr(80)}}, 24, 2},
        PrintCase{"LineEndOnRow24Scrolls", 24, 1, "last", true, {{23, 1, "last"}}, 24, 1},
        PrintCase{"FitRuleOnRow24Scrolls", 24, 78, "four", false, {{24, 1, "four"}}, 24, 5},
        PrintCase{"CodePage437BytesKept", 22, 15, "<\xC4\xC4\xD9", false, {{22, 15, "<\xC4\xC4\xD9"}}, 22, 19}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, TextAfterCharacterInColumn80GoesToTheNextRow) {
  Screen s;
  moveCursor(s, 2, 80);
  printText(s, "X", false);
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.column, 81);
  printText(s, "Y", false);  // the rest of row 2 has no room at all
  EXPECT_EQ(s.at(2, 80), 'X');
  EXPECT_EQ(s.at(3, 1), 'Y');
  EXPECT_EQ(s.column, 2);
}

TEST(Screen, CharactersEchoedOneByOneWrapLikeOneText) {
  // The echo of a keyed text arrives one character at a time.
  Screen s;
  const std::string text = letters(170);
  // Each character is a text of its own and moves down only when no column is left. This agrees
  // with one long text because printing starts at column 1; from the middle of a row the long text
  // would leave the rest of that row blank.
  for (char c : text) printText(s, std::string(1, c), false);
  expectRows(s, {{1, 1, text.substr(0, 80)}, {2, 1, text.substr(80, 80)}, {3, 1, text.substr(160)}});
}

TEST(Screen, ScrollMovesRows1To24AndLeavesRow25) {
  Screen s;
  for (int r = 1; r <= 24; ++r) {
    moveCursor(s, r, 1);
    printText(s, "row " + std::to_string(r), false);
  }
  // Written straight into the cells, at index 1920, which is row 25 column 1, because moveCursor
  // stops at row 24.
  s.cells[24 * Screen::kColumns] = '#';  // whatever row 25 holds stays there
  moveCursor(s, 24, 10);
  // Two scrolls follow: the empty line moves "row 24" to row 23, then "new" is printed on row 24
  // and moves up in turn. So row 1 ends with "row 3" and row 22 with "row 24".
  printText(s, "", true);
  printText(s, "new", true);
  std::vector<Put> expected;
  for (int r = 1; r <= 22; ++r) expected.push_back({r, 1, "row " + std::to_string(r + 2)});
  expected.push_back({23, 1, "new"});
  expected.push_back({25, 1, "#"});
  expectRows(s, expected);
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.column, 1);
}

TEST(Screen, ManyLinesNeverReachRow25) {
  Screen s;
  // Every line end on row 24 scrolls, so the last line rests on row 23 with row 24 blank below it.
  // Row 1 is 22 lines older: 99 - 22 = 77.
  for (int i = 0; i < 100; ++i) printText(s, "line " + std::to_string(i), true);
  EXPECT_EQ(s.rowText(25), std::string(80, ' '));
  EXPECT_EQ(s.rowText(23).substr(0, 7), "line 99");
  EXPECT_EQ(s.rowText(1).substr(0, 7), "line 77");
}

TEST(Screen, MoveCursorStaysOnTheScreen) {
  // Rows are held to 1 to 24 and columns to 1 to 80, each by itself. Column 81, where printing may
  // leave the cursor, cannot be asked for: it becomes 80.
  struct Case {
    int row, column, endRow, endColumn;
  } cases[] = {{2, 15, 2, 15}, {23, 10, 23, 10}, {25, 1, 24, 1}, {0, 0, 1, 1}, {-3, 200, 1, 80}, {99, 81, 24, 80}};
  for (const auto& c : cases) {
    Screen s;
    moveCursor(s, c.row, c.column);
    EXPECT_EQ(s.row, c.endRow) << c.row << "," << c.column;
    EXPECT_EQ(s.column, c.endColumn) << c.row << "," << c.column;
    printText(s, "x", false);
    EXPECT_EQ(s.rowText(25), std::string(80, ' '));
  }
}

TEST(Screen, ClearBlanksAndHomes) {
  Screen s;
  moveCursor(s, 10, 10);
  printText(s, "something", true);
  clearScreen(s);
  for (int r = 1; r <= Screen::kRows; ++r) EXPECT_EQ(s.rowText(r), std::string(80, ' '));
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.column, 1);
}

TEST(Screen, NumberFormat) {
  // A number that is not negative has a blank where the minus would stand, and one blank follows
  // either kind. The two ends of the 16-bit range are included because -32768 has no positive
  // counterpart in that width.
  struct Case {
    std::int16_t value;
    const char* text;
  } cases[] = {{1000, " 1000 "}, {-5, "-5 "}, {0, " 0 "}, {50, " 50 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text);
}

TEST(Screen, PrintedNumberFollowsTheTextWithoutABlankBeforeAMinus) {
  test::SimSession sim;
  printText(sim.platform, "is", false);
  printNumber(sim.platform, -5, false);
  printText(sim.platform, "Hz.", true);
  printText(sim.platform, "is", false);
  printNumber(sim.platform, 800, true);
  EXPECT_EQ(sim.platform.display.screen.rowText(1).substr(0, 9), "is-5 Hz. ");
  EXPECT_EQ(sim.platform.display.screen.rowText(2).substr(0, 8), "is 800  ");
  EXPECT_EQ(sim.platform.display.screen.row, 3);
}

TEST(Screen, PrintedNumberObeysTheFitRule) {
  test::SimSession sim;
  moveCursor(sim.platform, 4, 76);
  // The blanks around the number count for the fit: the four digits alone would have had room.
  printNumber(sim.platform, 1000, false);  // six characters, five columns left
  EXPECT_EQ(sim.platform.display.screen.rowText(4), std::string(80, ' '));
  EXPECT_EQ(sim.platform.display.screen.rowText(5).substr(0, 6), " 1000 ");
}

TEST(Screen, EraseBackCrossesToThePreviousRow) {
  Screen s;
  moveCursor(s, 3, 79);
  printText(s, "ab", false);
  printText(s, "c", false);  // row 4 column 1
  eraseBack(s);
  EXPECT_EQ(s.at(4, 1), ' ');
  EXPECT_EQ(s.row, 4);
  EXPECT_EQ(s.column, 1);
  // From column 1 the step back goes to column 80 of the row above and blanks the "b". The cursor
  // then stands on the freed cell, not past it at 81, so the next character takes its place.
  eraseBack(s);
  EXPECT_EQ(s.at(3, 80), ' ');
  EXPECT_EQ(s.at(3, 79), 'a');
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.column, 80);
  moveCursor(s, 1, 1);
  eraseBack(s);  // nothing before the first cell
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.column, 1);
}

}  // namespace
}  // namespace cw
