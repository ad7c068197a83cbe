// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/line_input.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// Checks line input at two depths: first the parsers of one finished line, then whole prompts on a
// simulated session. For the prompts, the keys are queued with their times before the read is
// called, and the read takes them until a line is accepted. The tests then look at the returned
// value, the screen rows, the cursor and the beeps. A hot key pressed during a line shows up only
// at the step boundary after it.
TEST(LineInput, TextItems) {
  struct Case {
    const char* line;
    std::optional<std::string> item;  // none: "Redo from start"
  } cases[] = {
      {"", ""},
      {"     ", ""},
      {"LA1XYZ", "LA1XYZ"},
      {"   LA1XYZ BEACON   ", "LA1XYZ BEACON"},
      {"a,b", std::nullopt},
      {"abc,", std::nullopt},
      {",", std::nullopt},
      {"\"a, b\"", "a, b"},
      {"  \"  padded  \"  ", "  padded  "},
      {"\"\"", ""},
      {"\"closed\" text", std::nullopt},
      {"\"closed\",", std::nullopt},
      {"\"unclosed, to the end", "unclosed, to the end"},
      {"say \"hi\"", "say \"hi\""},
      {"<\xC4\xC4\xD9", "<\xC4\xC4\xD9"},
  };
  // A quote counts only at the start of the item. There it protects commas and blanks and may stay
  // unclosed, but after the closing quote only blanks may follow. Further on it is an ordinary
  // character, as in say "hi".
  for (const auto& c : cases) EXPECT_EQ(parseTextItem(c.line), c.item) << '[' << c.line << ']';
}

// The whole line must be a number before its size matters, so 40000 overflows but 40000x is a
// redo. The range is judged after rounding: -32768.5 goes to the even -32768 and fits, while
// 32767.5 would become 32768 and overflows.
TEST(LineInput, NumberItems) {
  using Status = ParsedNumber::Status;
  struct Case {
    const char* line;
    Status status;
    std::int16_t value;
  } cases[] = {
      {"", Status::Ok, 0},
      {"   ", Status::Ok, 0},
      {"800", Status::Ok, 800},
      {"  800  ", Status::Ok, 800},
      {"+5", Status::Ok, 5},
      {"-5", Status::Ok, -5},
      {"-0", Status::Ok, 0},
      {"00012", Status::Ok, 12},
      // Halves round to the even neighbour, the rest to the nearest.
      {"1500.5", Status::Ok, 1500},
      {"1501.5", Status::Ok, 1502},
      {"0.5", Status::Ok, 0},
      {"-0.5", Status::Ok, 0},
      {"2.5", Status::Ok, 2},
      {"-2.5", Status::Ok, -2},
      {"-3.5", Status::Ok, -4},
      {"2.51", Status::Ok, 3},
      {"2.49", Status::Ok, 2},
      {".5", Status::Ok, 0},
      {".7", Status::Ok, 1},
      {"7.", Status::Ok, 7},
      {"1e3", Status::Ok, 1000},
      {"1E3", Status::Ok, 1000},
      {"1.5e1", Status::Ok, 15},
      {"2.5E-1", Status::Ok, 0},
      {"15e-1", Status::Ok, 2},
      {"1e+2", Status::Ok, 100},
      {"1e-400", Status::Ok, 0},
      {"32767", Status::Ok, 32767},
      {"32767.4", Status::Ok, 32767},
      {"-32768", Status::Ok, -32768},
      {"-32768.5", Status::Ok, -32768},
      {"32767.5", Status::Overflow, 0},
      {"-32768.6", Status::Overflow, 0},
      {"32768", Status::Overflow, 0},
      {"-32769", Status::Overflow, 0},
      {"40000", Status::Overflow, 0},
      {"1e5", Status::Overflow, 0},
      {"1e400", Status::Overflow, 0},
      {"99999999999999999999999999999999", Status::Overflow, 0},
      {"abc", Status::Redo, 0},
      {"12abc", Status::Redo, 0},
      {"40000x", Status::Redo, 0},
      {"1 2", Status::Redo, 0},
      {"1,000", Status::Redo, 0},
      {"5,", Status::Redo, 0},
      {"--5", Status::Redo, 0},
      {"+", Status::Redo, 0},
      {".", Status::Redo, 0},
      {"e5", Status::Redo, 0},
      {"1e", Status::Redo, 0},
      {"1e+", Status::Redo, 0},
      {"1.2.3", Status::Redo, 0},
      {"0x10", Status::Redo, 0},
      {"\"5\"", Status::Redo, 0},
      {"inf", Status::Redo, 0},
      {"nan", Status::Redo, 0},
  };
  for (const auto& c : cases) {
    const ParsedNumber n = parseNumberItem(c.line);
    EXPECT_EQ(n.status, c.status) << '[' << c.line << ']';
    // The value means something only with Ok; in the refused rows the 0 is a filler.
    if (c.status == Status::Ok) {
      EXPECT_EQ(n.value, c.value) << '[' << c.line << ']';
    }
  }
}

// Line input on the simulated machine, the keys typed one period apart.
struct Typing {
  SimSession s;
  // The next free period, shared by keys() and text() so that mixed calls keep their order.
  // Starting at 1 leaves period 0 free for a key that must be pending before the prompt.
  Periods at = 1;
  void keys(const std::vector<std::string>& ks) {
    for (const auto& k : ks) s.terminal.type(at++, k);
  }
  void text(const std::string& t) {
    for (char c : t) s.terminal.type(at++, std::string(1, c));
  }
};

const std::string kEnterKey(1, kEnter);
const std::string kBack(1, kBackspace);
const std::string kEsc(1, kEscape);

struct SessionCase {
  const char* name;
  std::vector<std::string> keys;
  std::int16_t value;
  std::vector<std::string> rows;  // rows from 1 on, trailing blanks removed
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class ReadNumber : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ReadNumber, EchoesEditsAndAsksAgain) {
  const SessionCase& c = GetParam();
  Typing t;
  // All keys must be queued before the call, since readNumber comes back only after an accepted
  // line.
  t.keys(c.keys);
  EXPECT_EQ(readNumber(t.s.platform, "Value"), c.value);
  for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(t.s.row(static_cast<int>(r) + 1), c.rows[r]) << r + 1;
  // The row below the last expected one must be blank and hold the cursor in column 1, so a case
  // fixes the exact number of rows, including the move to a new line on the final Enter.
  EXPECT_EQ(t.s.row(static_cast<int>(c.rows.size()) + 1), "");
  EXPECT_EQ(t.s.platform.display.screen.row, static_cast<int>(c.rows.size()) + 1);
  EXPECT_EQ(t.s.platform.display.screen.column, 1);
}

// A refused line stays on the screen, and the prompt is repeated below its message. A number out
// of range gets "Overflow" ahead of "Redo from start". The echo keeps what was typed, not what was
// read: 1.5 stays on the screen although its rounded value, 2, is returned.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadNumber,
    ::testing::Values(
        SessionCase{"Plain", {"8", "0", "0", kEnterKey}, 800, {"Value? 800"}},
        SessionCase{"Empty", {kEnterKey}, 0, {"Value?"}},
        SessionCase{"Backspace", {"8", "0", kBack, "0", "0", kEnterKey}, 800, {"Value? 800"}},
        SessionCase{"BackspaceOnEmptyLineKeepsThePrompt", {kBack, kBack, "5", kEnterKey}, 5, {"Value? 5"}},
        SessionCase{"EscapeWipesTheLine", {"1", "2", "3", kEsc, "4", "5", kEnterKey}, 45, {"Value? 45"}},
        SessionCase{"ExtendedAndControlKeysIgnored",
                    {"1", extendedKey(scan::Left), "\t", extendedKey(scan::Del), "2", kEnterKey},
                    12,
                    {"Value? 12"}},
        SessionCase{"RedoFromStart",
                    {"a", "b", "c", kEnterKey, "7", kEnterKey},
                    7,
                    {"Value? abc", "Redo from start", "Value? 7"}},
        SessionCase{"Overflow",
                    {"4", "0", "0", "0", "0", kEnterKey, "-", "9", kEnterKey},
                    -9,
                    {"Value? 40000", "Overflow", "Redo from start", "Value? -9"}},
        SessionCase{"TwiceRejected",
                    {"1", ",", "2", kEnterKey, "9", "e", "9", kEnterKey, "1", ".", "5", kEnterKey},
                    2,
                    {"Value? 1,2", "Redo from start", "Value? 9e9", "Overflow", "Redo from start", "Value? 1.5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The bare comma makes the first line a redo; within quotes it belongs to the text. The quotes are
// echoed but not returned.
TEST(LineInput, ReadTextQuotedAndRedo) {
  Typing t;
  t.text("a,b\r\"a,b\"\r");
  EXPECT_EQ(readText(t.s.platform, "Name"), "a,b");
  EXPECT_EQ(t.s.row(1), "Name? a,b");
  EXPECT_EQ(t.s.row(2), "Redo from start");
  EXPECT_EQ(t.s.row(3), "Name? \"a,b\"");
}

TEST(LineInput, PromptAndEchoStartAtTheCursor) {
  Typing t;
  moveCursor(t.s.platform, 11, 15);
  t.text("42\r");
  EXPECT_EQ(readNumber(t.s.platform, "  Enter"), 42);
  // Column 15 leaves 14 blanks before the prompt, whose own two leading blanks are kept.
  EXPECT_EQ(t.s.row(11), std::string(14, ' ') + "  Enter? 42");
  EXPECT_EQ(t.s.platform.display.screen.row, 12);
}

TEST(LineInput, At255CharactersFurtherOnesBeep) {
  Typing t;
  t.text(std::string(257, 'x') + "\r");
  const std::string line = readText(t.s.platform, "P");
  EXPECT_EQ(line, std::string(255, 'x'));
  // The 256th and 257th x are refused with a beep each; Enter still ends the full line.
  EXPECT_EQ(t.s.terminal.beeps, 2);
  // "P? " and the 255 characters fill three rows and 18 columns of a fourth.
  EXPECT_EQ(t.s.row(1), "P? " + std::string(77, 'x'));
  EXPECT_EQ(t.s.row(2), std::string(80, 'x'));
  EXPECT_EQ(t.s.row(3), std::string(80, 'x'));
  EXPECT_EQ(t.s.row(4), std::string(18, 'x'));
  EXPECT_EQ(t.s.platform.display.screen.row, 5);
}

TEST(LineInput, CorrectionAfterTheLimitMakesRoomAgain) {
  Typing t;
  t.text(std::string(256, 'x'));
  t.keys({kBack});
  t.text("yz\r");
  // The backspace removes the 255th x, y takes its place, and z finds the line full again: 254 + 1
  // = 255.
  EXPECT_EQ(readText(t.s.platform, ""), std::string(254, 'x') + "y");
  EXPECT_EQ(t.s.terminal.beeps, 2);  // the 256th x and the z
}

TEST(LineInput, BackspaceAcrossAWrappedRow) {
  Typing t;
  t.text(std::string(79, 'a'));  // "? " and 78 fill row 1, the 79th starts row 2
  // The first backspace clears the lone a in row 2. The second has to step back to column 80 of
  // row 1, where the b is then written.
  t.keys({kBack, kBack, "b", kEnterKey});
  EXPECT_EQ(readText(t.s.platform, ""), std::string(77, 'a') + "b");
  EXPECT_EQ(t.s.row(1), "? " + std::string(77, 'a') + "b");
  EXPECT_EQ(t.s.row(2), "");
}

TEST(LineInput, HotKeyWaitsForTheLineAndActsAfter) {
  Typing t;
  armHotKeys(t.s.platform);
  t.text("12");
  t.keys({fkey(2)});
  t.text("3\r");
  EXPECT_EQ(readNumber(t.s.platform, "Value"), 123);
  EXPECT_EQ(t.s.row(1), "Value? 123");
  try {
    // The read has returned normally with F2 still pending; the boundary turns it into an Abandon.
    stepBoundary(t.s.platform);
    ADD_FAILURE() << "F2 was not pending after the line";
  } catch (const Abandon& a) {
    EXPECT_EQ(a.reason, Abandon::Reason::Menu);
  }
}

TEST(LineInput, HotKeyWaitsThroughARejectedLine) {
  Typing t;
  armHotKeys(t.s.platform);
  t.text("abc");
  // F1 falls in a line that is refused, so it has to outlast the redo and the second prompt too.
  t.keys({fkey(1)});
  t.text("\r5\r");
  EXPECT_EQ(readNumber(t.s.platform, "Value"), 5);
  EXPECT_EQ(t.s.row(2), "Redo from start");
  EXPECT_EQ(t.s.row(3), "Value? 5");
  EXPECT_THROW(stepBoundary(t.s.platform), Abandon);
}

TEST(LineInput, HotKeyAlreadyPendingActsBeforeThePrompt) {
  Typing t;
  armHotKeys(t.s.platform);
  // At period 0 the key is already due when the read begins, so readNumber throws before it prints
  // anything and row 1 stays blank.
  t.s.terminal.type(0, fkey(10));
  t.text("5\r");
  EXPECT_THROW(readNumber(t.s.platform, "Value"), Abandon);
  EXPECT_EQ(t.s.row(1), "");
}

TEST(LineInput, UnarmedFunctionKeysDoNotEditTheLine) {
  Typing t;
  t.keys({"4", fkey(2), "2", kEnterKey});
  EXPECT_EQ(readNumber(t.s.platform, "Value"), 42);
}

}  // namespace
}  // namespace cw::test
