// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/run_mode.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

struct Collected {
  std::vector<std::string> lines;
};

void collect(SimSession& s, Collected& c) {
  s.st.records.transcriptLine = [&c](std::string_view line) { c.lines.emplace_back(line); };
}

TEST(TranscriptHook, GathersPiecesIntoLinesOnlyWhileOn) {
  SimSession s;
  Collected c;
  collect(s, c);
  printText(s.platform, "prompt", true);  // before the scope: screen only
  {
    TranscriptScope scope(s.st);
    printText(s.platform, "A", false);
    printText(s.platform, "B", false);
    printText(s.platform, "  -  ", false);
    printText(s.platform, "12:00:00", true);
    printText(s.platform, "", true);
  }
  printText(s.platform, "after", true);
  EXPECT_EQ(c.lines, (std::vector<std::string>{"AB  -  12:00:00", ""}));
}

TEST(TranscriptHook, LineLongerThanTheScreenStaysOneLine) {
  SimSession s;
  Collected c;
  collect(s, c);
  const std::string text(130, 'E');
  {
    TranscriptScope scope(s.st);
    for (char ch : text) printText(s.platform, std::string(1, ch), false);
    printText(s.platform, "", true);
  }
  ASSERT_EQ(c.lines.size(), 1u);
  EXPECT_EQ(c.lines[0], text);
}

TEST(TranscriptHook, UnendedLineIsHandedOverWhenTheScopeEnds) {
  SimSession s;
  Collected c;
  collect(s, c);
  try {
    TranscriptScope scope(s.st);
    printText(s.platform, "CQ C", false);
    s.platform.keys.hot.armed = true;
    s.platform.keys.hot.pending.push_back(HotKey::F2);
    printText(s.platform, "Q", false);  // the hot key is taken before this is printed
    FAIL() << "the pending hot key was not taken";
  } catch (const Abandon&) {
  }
  EXPECT_EQ(c.lines, (std::vector<std::string>{"CQ C"}));
  EXPECT_FALSE(s.st.records.transcribing);
  // A new scope starts from an empty line, not from what an earlier one left.
  {
    TranscriptScope scope(s.st);
    printText(s.platform, "DE", true);
  }
  EXPECT_EQ(c.lines.back(), "DE");
}

TEST(TranscriptHook, NoSinkMeansNothingIsKept) {
  SimSession s;
  TranscriptScope scope(s.st);
  printText(s.platform, "AB", true);
  EXPECT_TRUE(s.st.records.transcriptPending.empty());
  EXPECT_EQ(s.row(1), "AB");
}

TEST(TranscriptHook, InteractiveRunModeHandsOverItsTransmissionsOnly) {
  SimSession s;
  Collected c;
  collect(s, c);
  s.files.files["IDERDAT.DAT"] = "\"DE TEST\"\r\n";
  s.terminal.type(ticks(100), key('A'));
  // Escape once the first ID is keyed, then Escape at the menu.
  s.terminal.type(ticks(650), key(kEscape));
  s.terminal.type(ticks(700), key(kEscape));
  EXPECT_EQ(s.run(), 0);
  // The ID's line and the blank one after it (their texts are the run mode's
  // tests' to check); neither the prompt nor the menu drawn afterwards.
  EXPECT_EQ(c.lines.size(), 2u) << s.screenText();
  for (const auto& l : c.lines) {
    EXPECT_EQ(l.find(kRunModePrompt), std::string::npos) << l;
    EXPECT_EQ(l.find("Program Menu"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace cw::test
