// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transmitter's port on a thread of its own. Whatever the port does (a
// rigctld that stopped answering, a serial adapter that hangs, a slow CAT
// command) it does there: the station's flow asks for the line keyed or
// unkeyed and reads back what the port last confirmed, and never waits for it.
// The thread only talks to the port; everything else stays on the flow.
#include <chrono>
#include <memory>
#include <thread>

#include "platform/transmitter/transmitter.h"

namespace cw {

class PttWorker final : public PttLine {
 public:
  // Takes over an opened port, unkeyed. Throws std::runtime_error (a
  // std::system_error) when the thread cannot be started.
  explicit PttWorker(std::unique_ptr<Transmitter> port);
  // Unkeys and closes the port on its thread, waited for up to `kLetGo`: a
  // port still busy then (a request that does not return) is unkeyed as a
  // crash would unkey it, and left to its thread.
  ~PttWorker() override;
  PttWorker(const PttWorker&) = delete;
  PttWorker& operator=(const PttWorker&) = delete;

  void ask(bool on) override;
  PttAnswer answer() override;
  void keyedNoLaterThan(std::chrono::steady_clock::time_point deadline) override;
  // Readable (an eventfd) after each answer, so that a wait ends to take it;
  // whoever waits on it drains it. -1 when none could be made.
  int wakeFd() const;

  static constexpr std::chrono::milliseconds kLetGo{1000};

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;  // the thread holds it too, in case it is left running
  std::thread thread_;
};

}  // namespace cw
