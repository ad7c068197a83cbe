// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/held_port.h"

#include <pthread.h>

#include <csignal>
#include <stdexcept>

namespace cw::test {

// Lets a test stop a port's calls midway and look at what they did. setPtt, on its caller's
// thread, records the call in the shared state, announces it and waits until release clears held,
// while the test watches the same fields through waitFor. One mutex guards the state.
void HeldPortState::hold() {
  std::lock_guard lock(m);
  held = true;
}

void HeldPortState::release() {
  std::lock_guard lock(m);
  held = false;
  changed.notify_all();
}

HeldPort::~HeldPort() {
  std::lock_guard lock(s_->m);
  s_->destroyed = true;
  s_->destroyThread = std::this_thread::get_id();
  s_->changed.notify_all();
}

std::string HeldPort::setPtt(bool on) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  std::unique_lock lock(s_->m);
  s_->calls.push_back(on);
  s_->callThread = std::this_thread::get_id();
  s_->quitSignalsBlocked = sigismember(&mask, SIGTERM) && sigismember(&mask, SIGINT) &&
                           sigismember(&mask, SIGHUP) && sigismember(&mask, SIGWINCH);
  s_->faultsBlocked = sigismember(&mask, SIGSEGV) || sigismember(&mask, SIGBUS) || sigismember(&mask, SIGFPE) ||
                      sigismember(&mask, SIGILL) || sigismember(&mask, SIGABRT);
  // Counted after the call is recorded and under the same lock, so a test that sees waiting rise
  // finds the call's details complete.
  ++s_->waiting;
  s_->changed.notify_all();
  // The wait gives up the mutex, so the test can call release or set problem meanwhile; the answer
  // is read only afterwards.
  s_->changed.wait(lock, [&] { return !s_->held; });
  --s_->waiting;
  s_->changed.notify_all();
  if (s_->throws) throw std::runtime_error(s_->problem);
  return s_->problem;
}

}  // namespace cw::test
