// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real terminal through ncursesw: shows the 80x25 screen in code page 437
// glyphs, reads keys as PC key codes, watches the signals that end the program.
// Restores the terminal when destroyed.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal.h"

namespace cw {

// True when standard input and output are both terminals.
bool haveTerminal();

// A machine notice as the status row shows it: whole when it fits in `width`
// columns, else in turns of at most `width`, broken between words where it
// can, each turn but the last ending in " ..." and each but the first
// beginning with "... ".
std::vector<std::wstring> noticeTurns(std::wstring_view text, int width);

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal();   // throws std::runtime_error when the terminal cannot be set up
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const Screen& screen) override;
  void notice(std::string_view line) override;
  void status(std::string_view line) override;
  void readKeys(std::vector<std::string>& keys) override;
  void woke() override;
  void beep() override;
  int quitSignal() override;

  std::vector<int> wakeFds() const override;
  SteadyTime nextChange() const override;
  void timePassed() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cw
