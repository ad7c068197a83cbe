// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the sound libraries' own error lines (ALSA, JACK) off the operator's
// screen: they print to standard error while devices are probed and opened.

namespace cw {

// Standard error points at /dev/null while one lives.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// ALSA and JACK report nothing from now on, on any thread.
void silenceSoundLibraries();

}  // namespace cw
