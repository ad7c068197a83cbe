// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/settings_screens.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

// Well after the start-up signature and pauses, so the menu is up.
constexpr Periods kAfterStartUp = ticks(200);

// Types each key in turn from `at` on; a key of several characters that does not
// start with character 0 is typed character by character.
Periods typeKeys(SimSession& s, Periods at, const std::vector<std::string>& keys) {
  // Keys are entered one period apart, before the session runs. The moment returned is the first
  // free one, from which a caller can go on typing.
  for (const auto& k : keys) {
    // An extended key is character 0 and a scan code. It has to arrive as one key; split up, it
    // would be read as two.
    if (k.size() == 2 && k[0] == '\0') {
      s.terminal.type(at++, k);
    } else {
      for (char c : k) s.terminal.type(at++, std::string(1, c));
    }
  }
  return at;
}

// What the screen shows: texts placed in order at 1-based row and column,
// later ones over earlier ones.
struct Put {
  int row;
  int column;
  std::string text;
};

// The order of the list matters where texts overlap: the last one placed on a cell is what stands
// there, as on the real screen when a message is printed over an older prompt.
std::array<std::string, 25> compose(const std::vector<Put>& puts) {
  std::array<std::string, 25> rows;
  rows.fill(std::string(80, ' '));
  for (const auto& p : puts) rows[p.row - 1].replace(p.column - 1, p.text.size(), p.text);
  return rows;
}

// Compares all 25 rows at their full width, so leftovers of the menu or of an earlier message fail
// the test as surely as a missing text.
void expectScreen(const SimSession& s, const std::vector<Put>& puts) {
  const auto expected = compose(puts);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.platform.display.screen.rowText(r), expected[r - 1]) << "row " << r;
}

// The three bytes are line-drawing characters of code page 437 that make the Enter key's bent
// arrow. The blank after \xD9 also ends the escape: without it the E of ENTER would be read as a
// further hex digit.
const std::string kPress = "            Press <\xC4\xC4\xD9 ENTER when done";
// The blanks in front belong to the prompt. It is first printed at column 15, but when asked again
// after a message it starts at column 1, so the same text is expected at two different columns.
const std::string kTimingPrompt = "        Enter PC Timing desired? ";
const std::string kTonePrompt = "      Enter CW Tone Frequency desired? ";

std::vector<Put> heading(const char* title, const char* subtitle) {
  return {{2, 15, "             Brenvik Amateur Radio"},
          {4, 15, "          Morse Code Training Program"},
          {5, 15, std::string(47, '_')},
          {6, 15, title},
          {7, 15, subtitle}};
}

// `current` is the number with the blanks that printNumber gives it, such as " 50 ". It is the
// value from before the answer: row 9 is not drawn again once a new value is stored.
std::vector<Put> timingScreenTop(const std::string& current) {
  auto puts = heading("          Computer Timing selection", "             for proper CW speed");
  puts.push_back({9, 15, "    Current PC Timing is [default]" + current});
  puts.push_back({11, 15, "  The larger the number the slower the CW speed"});
  puts.push_back({12, 15, "   The current default is for a 486/33 MHz PC"});
  return puts;
}

std::vector<Put> toneScreenTop(const std::string& current) {
  auto puts = heading("              CW Tone Frequency", "                  Selection");
  puts.push_back({9, 15, "  Current CW Tone Frequency is [default]" + current + "Hz."});
  return puts;
}

// One visit to a settings screen, used for both the timing and the tone screen. Each line but the
// last is refused and asked again, and the last one gives the stored value.
struct ScreenCase {
  const char* name;
  std::vector<std::string> lines;  // each typed and ended with Enter
  std::vector<Put> answer;          // the prompt rows and messages below the top
  // Holds the number's own blanks, so a negative value joins the words before it: "-4 " makes the
  // confirmation read "is-4".
  std::string shown;                // the stored value as printNumber shows it
  std::int16_t stored;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// The menu takes its key without Enter; the answers need one. A run gives -1 when the typed keys
// are used up while the program still waits, and 0 when a key ended the program.
void runScreen(SimSession& s, char menuKey, const ScreenCase& c) {
  std::vector<std::string> keys{std::string(1, menuKey)};
  for (const auto& l : c.lines) keys.push_back(l + "\r");
  typeKeys(s, kAfterStartUp, keys);
  // The script ends at the any-key wait, which leaves the screen as it stands.
  EXPECT_EQ(s.run(), -1);
}

class TimingScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TimingScreen, ShowsAndStoresExactly) {
  const ScreenCase& c = GetParam();
  SimSession s;
  runScreen(s, 'd', c);
  auto puts = timingScreenTop(" 50 ");
  puts.insert(puts.end(), c.answer.begin(), c.answer.end());
  // Placed after the answers because it is printed over them. In the Overflow case row 17 already
  // holds the second prompt from column 1; the confirmation covers it from column 15 on, so only
  // its first 14 characters, up to "Enter ", stay in view.
  puts.push_back({17, 15, "            New PC Timing is" + c.shown});
  puts.push_back({22, 15, kPress});
  expectScreen(s, puts);
  EXPECT_EQ(s.st.settings.pcTiming, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TimingScreen,
    ::testing::Values(
        ScreenCase{"Plain", {"800"}, {{14, 15, kTimingPrompt + "800"}}, " 800 ", 800},
        ScreenCase{"Empty", {""}, {{14, 15, kTimingPrompt}}, " 50 ", 50},
        ScreenCase{"Zero", {"0"}, {{14, 15, kTimingPrompt + "0"}}, " 50 ", 50},
        ScreenCase{"Seventy", {"70"}, {{14, 15, kTimingPrompt + "70"}}, " 70 ", 70},
        ScreenCase{"UnitZeroAtIdSpeed", {"11"}, {{14, 15, kTimingPrompt + "11"}}, " 11 ", 11},
        ScreenCase{"HalfDown", {"1500.5"}, {{14, 15, kTimingPrompt + "1500.5"}}, " 1500 ", 1500},
        ScreenCase{"HalfUp", {"1501.5"}, {{14, 15, kTimingPrompt + "1501.5"}}, " 1502 ", 1502},
        // The confirmation is written over the second prompt from column 15 on.
        ScreenCase{"Overflow",
                   {"40000", "70"},
                   {{14, 15, kTimingPrompt + "40000"},
                    {15, 1, "Overflow"},
                    {16, 1, "Redo from start"},
                    {17, 1, kTimingPrompt + "70"}},
                   " 70 ",
                   70},
        ScreenCase{"NotANumber",
                   {"fast", "60"},
                   {{14, 15, kTimingPrompt + "fast"}, {15, 1, "Redo from start"}, {16, 1, kTimingPrompt + "60"}},
                   " 60 ",
                   60},
        // -5 would make the unit at speed value 9 negative; -4 keeps it at 0.
        ScreenCase{"NegativeUnitRefused",
                   {"-5", "-4"},
                   {{14, 15, kTimingPrompt + "-5"},
                    {15, 1, "PC Timing must be from -4 to 32767"},
                    {16, 1, kTimingPrompt + "-4"}},
                   "-4 ",
                   -4},
        ScreenCase{"Largest", {"32767"}, {{14, 15, kTimingPrompt + "32767"}}, " 32767 ", 32767}),
    [](const auto& info) { return std::string(info.param.name); });

class ToneScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ToneScreen, ShowsAndStoresExactly) {
  const ScreenCase& c = GetParam();
  SimSession s;
  runScreen(s, 'c', c);
  auto puts = toneScreenTop(" 1000 ");
  puts.insert(puts.end(), c.answer.begin(), c.answer.end());
  // Overlaps the answers as on the timing screen, here on row 13. In the Overflow case the leading
  // blanks of this text wipe out the last letter of "Redo from start", which ends in column 15.
  puts.push_back({13, 15, "         New CW Tone Frequency is" + c.shown + "Hz."});
  puts.push_back({22, 15, kPress});
  expectScreen(s, puts);
  EXPECT_EQ(s.st.settings.toneHz, c.stored);
}

// The same limits that soundableToneHz keeps: 0, or 37 up to the largest 16-bit number.
const char* const kToneRefusal = "Tone must be 0 (silent) or from 37 to 32767 Hz";

// Unlike the timing screen, an empty line or 0 is a value of its own here and is stored as 0, not
// turned into the default. Rounding to the even neighbour and the overflow message are the same on
// both screens.
INSTANTIATE_TEST_SUITE_P(
    Answers, ToneScreen,
    ::testing::Values(ScreenCase{"Plain", {"800"}, {{11, 15, kTonePrompt + "800"}}, " 800 ", 800},
                      ScreenCase{"EmptyIsSilent", {""}, {{11, 15, kTonePrompt}}, " 0 ", 0},
                      ScreenCase{"ZeroIsSilent", {"0"}, {{11, 15, kTonePrompt + "0"}}, " 0 ", 0},
                      ScreenCase{"LowestTone", {"37"}, {{11, 15, kTonePrompt + "37"}}, " 37 ", 37},
                      ScreenCase{"HalfDown", {"1500.5"}, {{11, 15, kTonePrompt + "1500.5"}}, " 1500 ", 1500},
                      ScreenCase{"HalfUp", {"1501.5"}, {{11, 15, kTonePrompt + "1501.5"}}, " 1502 ", 1502},
                      ScreenCase{"Overflow",
                                 {"40000", "900"},
                                 {{11, 15, kTonePrompt + "40000"},
                                  {12, 1, "Overflow"},
                                  {13, 1, "Redo from start"},
                                  {14, 1, kTonePrompt + "900"}},
                                 " 900 ",
                                 900},
                      ScreenCase{"TooLowRefused",
                                 {"36", "600"},
                                 {{11, 15, kTonePrompt + "36"}, {12, 1, kToneRefusal}, {13, 1, kTonePrompt + "600"}},
                                 " 600 ",
                                 600},
                      // A refused value is asked again as often as it comes.
                      ScreenCase{"NegativeAndOneRefused",
                                 {"-5", "1", "440"},
                                 {{11, 15, kTonePrompt + "-5"},
                                  {12, 1, kToneRefusal},
                                  {13, 1, kTonePrompt + "1"},
                                  {14, 1, kToneRefusal},
                                  {15, 1, kTonePrompt + "440"}},
                                 " 440 ",
                                 440}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsScreens, CurrentValueShowsWhatWasStored) {
  SimSession s;
  // Each "x" is the any key that leaves a screen for the menu. The second visit to the tone screen
  // answers with Enter alone, which replaces the 800 by 0; the second visit to the timing screen
  // must show the 70 of the first.
  typeKeys(s, kAfterStartUp, {"c", "800\r", "x", "d", "70\r", "x", "c", "\r", "x", "d"});
  EXPECT_EQ(s.run(), -1);  // ends at the timing screen's prompt
  EXPECT_EQ(s.platform.display.screen.rowText(9).substr(14, 38), "    Current PC Timing is [default] 70 ");
  EXPECT_EQ(s.st.settings.toneHz, 0);
}

TEST(SettingsScreens, AnyKeyIsConsumedAndLeavesForTheMenu) {
  // Escape right after the key ends the program only if the key was consumed
  // by the wait and the menu is back.
  for (const std::string& anyKey : {std::string("c"), extendedKey(scan::Up), std::string("\r")}) {
    SimSession s;
    // If the wait left the key for the menu, "c" would open the tone screen and Escape would not
    // be met at the menu. The arrow key checks that both its characters are taken together.
    typeKeys(s, kAfterStartUp, {"d", "70\r", anyKey, std::string(1, kEscape)});
    EXPECT_EQ(s.run(), 0) << "key " << static_cast<int>(anyKey.back());
    EXPECT_EQ(s.row(23), std::string(14, ' ') + "             Make your selection NOW !");
    EXPECT_EQ(s.st.settings.pcTiming, 70);
  }
}

// A hot key does not cut the line off: typing goes on until Enter, the value is checked and
// stored, and only then does the hot key take effect. Here that skips the any-key wait and brings
// the menu.
TEST(SettingsScreens, F2WhileTypingStoresThenShowsTheMenu) {
  SimSession s;
  const Periods at = typeKeys(s, kAfterStartUp, {"c", "800"});
  typeKeys(s, at, {fkey(2), "\r"});
  EXPECT_EQ(s.run(), -1);  // waits at the menu
  EXPECT_EQ(s.st.settings.toneHz, 800);
  EXPECT_EQ(s.row(23), std::string(14, ' ') + "             Make your selection NOW !");
}

TEST(SettingsScreens, F2WhileTypingZeroStoresTheDefault) {
  SimSession s;
  // 70 is stored first so that the 50 at the end can only come from the 0 typed with F2, not from
  // a setting that was never touched.
  Periods at = typeKeys(s, kAfterStartUp, {"d", "70\r", "x", "d", "0"});
  at = typeKeys(s, at, {fkey(2), "\r"});
  EXPECT_EQ(s.run(), -1);
  EXPECT_EQ(s.st.settings.pcTiming, 50);
}

TEST(SettingsScreens, F10WhileTypingStoresAndNothingMoreIsDrawn) {
  // F10 leaves the screen as it stood when the hot key was taken.
  SimSession s;
  const Periods at = typeKeys(s, kAfterStartUp, {"c", "8"});
  // The two zeros come after F10 and still count, so 800 is stored and echoed on row 11. The
  // confirmation on row 13 and the Enter line on row 22 are left out.
  typeKeys(s, at, {fkey(10), "00\r"});
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.st.settings.toneHz, 800);
  EXPECT_EQ(s.row(11), std::string(14, ' ') + kTonePrompt + "800");
  EXPECT_EQ(s.row(13), "");
  EXPECT_EQ(s.row(22), "");
}

TEST(SettingsScreens, HotKeyWhileARefusedValueIsTypedStoresNothing) {
  SimSession s;
  // 20 lies below the lowest tone of 37. With a hot key waiting, the value is dropped without a
  // second prompt: the default of 1000 stays and row 12, where the refusal would stand, is blank.
  const Periods at = typeKeys(s, kAfterStartUp, {"c", "20"});
  typeKeys(s, at, {fkey(10), "\r"});
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.st.settings.toneHz, 1000);
  EXPECT_EQ(s.row(12), "");
}

TEST(SettingsScreens, StoredValuesShapeTheNextKeyedText) {
  SimSession s;
  s.files.files["IDERDAT.DAT"] = "\"LA1XYZ\"\r\n";
  typeKeys(s, kAfterStartUp, {"c", "800\r", "x", "d", "70\r", "x", "e"});
  s.run();
  std::vector<ScheduledSound> tones;
  // The first 15 sounds belong to the start-up. Silences are scheduled as sounds too and are left
  // out, so that index 0 is the first dot of P and index 1 its first dash. PARIS has 4 + 2 + 3 + 2
  // + 3 = 14 tones, 70 in five words.
  for (std::size_t i = 15; i < s.sound.sounds.size(); ++i) {
    if (!isSilent(s.sound.sounds[i].hz)) tones.push_back(s.sound.sounds[i]);
  }
  // Five PARIS hold 70 tones; at PC Timing 70 and speed value 9 the unit is 8
  // ticks, so the first dot asks for 4 ticks, which sound 132 periods.
  ASSERT_GE(tones.size(), 70u);
  for (std::size_t i = 0; i < 70; ++i) EXPECT_EQ(tones[i].hz, 800) << i;
  EXPECT_EQ(tones[0].length, 132u);
  EXPECT_EQ(tones[1].length, 396u);  // the dash of P: 12 ticks
}

TEST(SettingsScreens, F1BringsBackTheDefaultsAndKeepsTheId) {
  SimSession s;
  // The ID and its count belong to the run, not to the settings. They are set before the start so
  // that they have to outlast both start-ups, the first one and the one that F1 brings.
  s.st.run.idText = "LA1XYZ";
  s.st.run.idCount = 123;
  Periods at = typeKeys(s, kAfterStartUp, {"c", "800\r", "x", "d", "70\r", "x"});
  s.terminal.type(at + ticks(10), fkey(1));
  // Escape waits 390 ticks after F1, which leaves the second start-up time to sound in full before
  // the program ends.
  s.terminal.type(at + ticks(400), std::string(1, kEscape));
  EXPECT_EQ(s.run(), 0);
  EXPECT_EQ(s.st.settings.toneHz, 1000);
  EXPECT_EQ(s.st.settings.pcTiming, 50);
  EXPECT_EQ(s.st.run.idText, "LA1XYZ");
  EXPECT_EQ(s.st.run.idCount, 123);
  // The signature played a second time: 15 sounds at each start-up.
  EXPECT_EQ(s.sound.sounds.size(), 30u);
}

TEST(SettingsScreens, AcceptedRanges) {
  struct Case {
    std::int16_t hz;
    bool soundable;
  } cases[] = {{-32768, false}, {-1, false}, {0, true}, {1, false}, {36, false}, {37, true}, {32767, true}};
  // The values stand on both sides of each limit: 0 is allowed as silence, 1 to 36 are not, and 37
  // begins the range of tones.
  for (const auto& c : cases) EXPECT_EQ(soundableToneHz(c.hz), c.soundable) << c.hz;

  StationSettings settings;
  setDefaults(settings);
  EXPECT_EQ(lowestSoundablePcTiming(settings), -4);  // -4 / 9 rounds to 0, -5 / 9 to -1
  // All three speeds are raised together so that no speed value of 9 is left to hold the limit at
  // -4. A larger speed value divides the timing further and so allows a lower one: -12 / 22 is the
  // first to round to -1.
  settings.speedSlow = 22;
  settings.speedCurrent = 22;
  settings.speedGroupB = 22;
  EXPECT_EQ(lowestSoundablePcTiming(settings), -11);  // -11 / 22 = -0.5 rounds to even 0
}

}  // namespace
}  // namespace cw::test
