// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal of a station that runs without one (a beacon service): it shows
// nothing and has no keys; machine notices go to standard error, and the
// signals that end the program come from the signal pipe.
#include <cstdio>
#include <vector>

#include "platform/files/queued_output.h"
#include "platform/process/signals.h"
#include "platform/terminal/terminal.h"

namespace cw {

class NullTerminal final : public Terminal {
 public:
  // pipeWakes: the program's waits poll the signal pipe (a real clock); a
  // simulated clock never waits on it, and then it is left alone.
  NullTerminal(SignalPipe& signals, bool pipeWakes, std::FILE* notices = stderr)
      : signals_(signals), pipeWakes_(pipeWakes), notices_(notices) {}

  // The live station's notices go through a queue that its loop writes as
  // standard error has room; none: written at once.
  QueuedOutput* queued = nullptr;

  void show(const Screen&) override {}
  void notice(std::string_view line) override;
  // No keys; empties the signal pipe of window size changes, which would
  // otherwise keep every wait awake.
  void readKeys(std::vector<std::string>& keys) override;
  void beep() override {}
  int quitSignal() override { return signals_.quitSignal(); }

  // The signal pipe, where a real clock waits on it.
  std::vector<int> wakeFds() const override { return pipeWakes_ ? std::vector<int>{signals_.readFd()} : std::vector<int>{}; }

 private:
  SignalPipe& signals_;
  bool pipeWakes_;
  std::FILE* notices_;
};

}  // namespace cw
