// SPDX-License-Identifier: GPL-3.0-or-later
// Machine notices longer than the status row, shown whole in turns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/curses_terminal.h"

namespace cw {
namespace {

// The turns read one after the other, their marks taken off: the words of the notice.
std::wstring rejoined(const std::vector<std::wstring>& turns) {
  std::wstring all;
  for (std::size_t i = 0; i < turns.size(); ++i) {
    std::wstring t = turns[i];
    if (i > 0) {
      EXPECT_EQ(t.rfind(L"... ", 0), 0u) << i;
      t.erase(0, 4);
    }
    if (i + 1 < turns.size()) {
      EXPECT_GE(t.size(), 4u);
      EXPECT_EQ(t.substr(t.size() - 4), L" ...") << i;
      t.erase(t.size() - 4);
    }
    if (!all.empty() && !t.empty() && all.back() != L' ') all += L' ';
    all += t;
  }
  return all;
}

TEST(NoticeTurns, AShortNoticeIsOneTurn) {
  const std::wstring fits(79, L'x');
  EXPECT_EQ(noticeTurns(fits, 79), std::vector<std::wstring>{fits});
  EXPECT_EQ(noticeTurns(L"Sound device lost.", 79), std::vector<std::wstring>{L"Sound device lost."});
}

TEST(NoticeTurns, ALongOneIsShownWholeInTurnsBrokenBetweenWords) {
  const std::wstring texts[] = {
      L"Sound device: no output is named or described as 'USB Audio CODEC'; the choices: nul (Null Output). "
      L"The station runs silent, timing kept by the system clock.",
      L"cannot write the log file /var/log/cwstation/a-rather-long-directory-name/transcript.log: "
      L"No space left on device; logging stopped",
      std::wstring(200, L'x'),  // no blank to break at: cut where the row ends
      L"a " + std::wstring(100, L'y') + L" b",
  };
  for (const auto& text : texts) {
    for (const int width : {79, 40}) {
      SCOPED_TRACE(width);
      const auto turns = noticeTurns(text, width);
      ASSERT_GE(turns.size(), 2u);
      for (const auto& t : turns) EXPECT_LE(t.size(), static_cast<std::size_t>(width));
      // Every character of the notice is shown, in order.
      std::wstring shown;
      for (const wchar_t c : rejoined(turns)) {
        if (c != L' ') shown += c;
      }
      std::wstring wanted;
      for (const wchar_t c : text) {
        if (c != L' ') wanted += c;
      }
      EXPECT_EQ(shown, wanted);
    }
  }
  // Broken at the last blank that fits, not inside a word.
  const auto turns = noticeTurns(texts[0], 79);
  EXPECT_EQ(turns[0], L"Sound device: no output is named or described as 'USB Audio CODEC'; the ...");
  EXPECT_EQ(turns[1], L"... choices: nul (Null Output). The station runs silent, timing kept by the ...");
  EXPECT_EQ(turns[2], L"... system clock.");
}

}  // namespace
}  // namespace cw
