// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A transmitter's port that answers when the test lets it: while held, each
// call waits (as a rigctld that stopped answering keeps its client waiting).
// Calls are recorded with what the calling thread saw, for tests of the port's
// thread (PttWorker). Everything is shared with the test and outlives the port,
// whose thread may outlive the test's hold on it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/transmitter/transmitter.h"

namespace cw::test {

struct HeldPortState {
  std::mutex m;
  std::condition_variable changed;
  bool held = false;
  std::string problem;          // what each call answers
  bool throws = false;          // each call throws std::runtime_error(problem) instead
  std::vector<bool> calls;      // as each call began
  int waiting = 0;              // calls held now
  std::thread::id callThread;   // of the last call
  bool quitSignalsBlocked = false;  // in the last call's thread: SIGTERM, SIGINT, SIGHUP, SIGWINCH
  bool faultsBlocked = false;       // SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
  bool destroyed = false;
  std::thread::id destroyThread;

  void hold();
  void release();
  // Waits, up to `bound`, until `done` holds (under the lock); false if it never did.
  template <typename F>
  bool waitFor(F done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(m);
    return changed.wait_for(lock, bound, done);
  }
};

class HeldPort final : public Transmitter {
 public:
  explicit HeldPort(std::shared_ptr<HeldPortState> s) : s_(std::move(s)) {}
  ~HeldPort() override;
  std::string setPtt(bool on) override;

 private:
  std::shared_ptr<HeldPortState> s_;
};

}  // namespace cw::test
