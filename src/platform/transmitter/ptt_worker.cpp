// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/ptt_worker.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <exception>
#include <mutex>

#include "platform/process/signals.h"

namespace cw {

struct PttWorker::Shared {
  std::mutex m;
  std::condition_variable changed;  // a request, the end asked for, the end reached
  std::unique_ptr<Transmitter> port;  // used by the thread alone once it runs
  bool wantOn = false;
  std::uint64_t asked = 0;
  std::uint64_t taken = 0;  // the last request the thread took up
  PttAnswer last;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  bool stop = false;
  bool finished = false;
  int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

  ~Shared() {
    if (wakeFd >= 0) ::close(wakeFd);
  }

  void wake() const {
    if (wakeFd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
  }
};

namespace {

std::string attempt(Transmitter& port, bool on) {
  try {
    return port.setPtt(on);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the port failed";
  }
}

// The thread: each request as it comes, the newest when several came while
// the port was busy; at the end the port's own destructor unkeys and closes it
// here, on the thread that used it. Requests still waiting then are dropped.
void serve(const std::shared_ptr<PttWorker::Shared>& s) noexcept {
  try {
    std::unique_lock lock(s->m);
    for (;;) {
      if (s->stop) break;
      if (s->asked == s->taken) {
        const bool timed = s->last.on && s->deadline != std::chrono::steady_clock::time_point::max();
        if (timed && std::chrono::steady_clock::now() >= s->deadline) {
          // Keyed past its time: the flow that keys it is held up. Unkeyed here.
          lock.unlock();
          std::string problem = attempt(*s->port, false);
          lock.lock();
          if (problem.empty()) s->last.on = false;
          ++s->last.unkeyedByItself;
          s->deadline = std::chrono::steady_clock::time_point::max();
          s->wake();
          continue;
        }
        // A request, the end, a nearer time; a later time told meanwhile is
        // found when this one comes.
        if (timed) {
          s->changed.wait_until(lock, s->deadline);
        } else {
          s->changed.wait(lock);
        }
        continue;
      }
      const std::uint64_t n = s->asked;
      const bool on = s->wantOn;
      s->taken = n;
      // A deadline told before this request was for the last stretch keyed.
      s->deadline = std::chrono::steady_clock::time_point::max();
      lock.unlock();
      std::string problem = attempt(*s->port, on);
      lock.lock();
      s->last.answered = n;
      s->last.on = problem.empty() && on;
      s->last.problem = std::move(problem);
      s->wake();
    }
    std::unique_ptr<Transmitter> port = std::move(s->port);
    lock.unlock();
    port.reset();
    lock.lock();
    s->finished = true;
    s->changed.notify_all();
  } catch (...) {
    // Only the mutex can throw here, and a thread that ends has nothing left
    // to say: the closer then waits its bound out.
  }
}

// The signals that end the program, and every other that is not a fault of the
// thread's own, go to the station's flow and its handlers, never here.
sigset_t asynchronousSignals() {
  sigset_t set;
  sigfillset(&set);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&set, fault);
  return set;
}

}  // namespace

PttWorker::PttWorker(std::unique_ptr<Transmitter> port) : shared_(std::make_shared<Shared>()) {
  shared_->port = std::move(port);
  const sigset_t blocked = asynchronousSignals();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &blocked, &old);
  try {
    thread_ = std::thread(serve, shared_);
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

PttWorker::~PttWorker() {
  bool done = false;
  try {
    std::unique_lock lock(shared_->m);
    shared_->stop = true;
    shared_->changed.notify_all();
    done = shared_->changed.wait_for(lock, kLetGo, [&] { return shared_->finished; });
  } catch (...) {
  }
  if (done) {
    try {
      thread_.join();
    } catch (...) {
    }
    return;
  }
  // The port holds its thread: the single system call a crash would make
  // (rigctld's unkey command, the RTS, DTR or GPIO line), and the program goes
  // on to its end without it.
  unkeyAsACrashWould();
  thread_.detach();
}

void PttWorker::ask(bool on) {
  std::lock_guard lock(shared_->m);
  shared_->wantOn = on;
  ++shared_->asked;
  shared_->changed.notify_all();
}

void PttWorker::keyedNoLaterThan(std::chrono::steady_clock::time_point deadline) {
  std::lock_guard lock(shared_->m);
  // Only a nearer deadline wakes the thread; a later one is found when the
  // one it waits for comes.
  const bool nearer = deadline < shared_->deadline;
  shared_->deadline = deadline;
  if (nearer) shared_->changed.notify_all();
}

PttAnswer PttWorker::answer() {
  std::lock_guard lock(shared_->m);
  PttAnswer a = shared_->last;
  a.asked = shared_->asked;
  return a;
}

int PttWorker::wakeFd() const { return shared_->wakeFd; }

}  // namespace cw
