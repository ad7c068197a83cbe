// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace cw {

namespace {

constexpr int kMeaningful[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGUSR1};
constexpr int kMeaningless[] = {SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU};

// Every signal the SignalPipe catches.
template <typename F>
void forEachCaught(F f) {
  for (const int sig : kMeaningful) f(sig);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (endsAsItsDefault(sig)) f(sig);
  }
}

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free flags");
std::atomic<int> pipeWriteFd{-1};
std::atomic<int> quitCaught{0};
std::atomic<bool> resizeCaught{false};
std::atomic<bool> reopenCaught{false};
// The signal the program dies of once it has ended; kept past the pipe.
std::atomic<int> endingSignal{0};

extern "C" void onSignal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) {
    resizeCaught.store(true);
  } else if (sig == SIGUSR1) {
    reopenCaught.store(true);
  } else {
    int none = 0;
    if (quitCaught.compare_exchange_strong(none, sig) && endsAsItsDefault(sig)) endingSignal.store(sig);
  }
  const int fd = pipeWriteFd.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(sig);
    // A full pipe already wakes the reader; the byte is not needed then.
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void setFlags(int fd, int flags) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | flags);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

SignalPipe::SignalPipe() {
  if (::pipe(fds_) != 0) throw std::runtime_error("cannot create the signal pipe");
  setFlags(fds_[0], O_NONBLOCK);
  setFlags(fds_[1], O_NONBLOCK);
  quitCaught.store(0);
  resizeCaught.store(false);
  reopenCaught.store(false);
  pipeWriteFd.store(fds_[1]);
  struct sigaction sa = {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  forEachCaught([&](int sig) { ::sigaction(sig, &sa, &old_[sig]); });
}

SignalPipe::~SignalPipe() {
  forEachCaught([&](int sig) { ::sigaction(sig, &old_[sig], nullptr); });
  pipeWriteFd.store(-1);
  quitCaught.store(0);
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void SignalPipe::drain() {
  char buf[64];
  while (::read(fds_[0], buf, sizeof buf) > 0) {
  }
}

int SignalPipe::quitSignal() { return quitCaught.load(); }

int caughtQuitSignal() { return quitCaught.load(); }

bool takeReopenSignal() { return reopenCaught.exchange(false); }

bool endsAsItsDefault(int sig) {
  for (const int s : kMeaningless) {
    if (s == sig) return true;
  }
  return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

void raiseEndingSignal() {
  const int sig = endingSignal.exchange(0);
  if (sig == 0) return;
  std::fflush(nullptr);
  struct sigaction sa = {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

// As kill -l names them: the real-time signals from the nearer end, SIGIO by
// the name the kernel's documentation gives it first.
std::string signalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    if (sig == SIGRTMIN) return "SIGRTMIN";
    if (sig == SIGRTMAX) return "SIGRTMAX";
    if (sig - SIGRTMIN <= (SIGRTMAX - SIGRTMIN) / 2) return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    return "SIGRTMAX-" + std::to_string(SIGRTMAX - sig);
  }
  if (sig == SIGIO) return "SIGIO";
  if (const char* abbrev = ::sigabbrev_np(sig)) return std::string("SIG") + abbrev;
  return "signal " + std::to_string(sig);
}

void ignoreWriteSignals() {
  struct sigaction sa = {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
  ::sigaction(SIGXFSZ, &sa, nullptr);
}

bool SignalPipe::takeResize() {
  drain();
  return resizeCaught.exchange(false);
}

// --- crash restore ----------------------------------------------------------

namespace {

constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kCrashCount = sizeof kCrashes / sizeof kCrashes[0];
// Arming and disarming come from the flow (the terminal) and from the
// transmitter's thread (its port): one at a time. The handlers take no lock;
// they see an action only while it is armed, and it is armed only once written.
std::mutex armMutex;
struct termios savedModes;
std::atomic<int> restoreFd{-1};
CrashUnkey unkeyAction;
std::atomic<bool> unkeyArmed{false};
struct sigaction oldCrash[kCrashCount];
std::terminate_handler oldTerminate = nullptr;
bool handlersInstalled = false;

// Only async-signal-safe calls (ioctl and write are single system calls).
void unkeyTransmitter() {
  if (!unkeyArmed.exchange(false)) return;
  const CrashUnkey& u = unkeyAction;
  int lines = u.modemLines;
  switch (u.kind) {
    case CrashUnkey::Kind::ClearModemLines: ::ioctl(u.fd, TIOCMBIC, &lines); break;
    case CrashUnkey::Kind::SetModemLines: ::ioctl(u.fd, TIOCMBIS, &lines); break;
    case CrashUnkey::Kind::Write: {
      [[maybe_unused]] const ssize_t n = ::write(u.fd, u.bytes, u.size);
      break;
    }
    case CrashUnkey::Kind::Ioctl: {
      unsigned char arg[sizeof u.bytes];
      for (unsigned i = 0; i < sizeof arg; ++i) arg[i] = u.bytes[i];
      ::ioctl(u.fd, u.request, arg);
      break;
    }
    case CrashUnkey::Kind::None: break;
  }
}

// Only async-signal-safe calls: the saved modes and the escape sequences that
// leave the alternate screen and show the cursor.
void restoreTerminal() {
  const int fd = restoreFd.exchange(-1);
  if (fd < 0) return;
  ::tcsetattr(fd, TCSANOW, &savedModes);
  static constexpr char kNormalScreen[] = "\033[?1049l\033[?25h\r\n";
  [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kNormalScreen, sizeof kNormalScreen - 1);
}

extern "C" void onCrash(int sig) {
  unkeyTransmitter();
  restoreTerminal();
  // The previous handler (or the default action) takes the signal again once
  // this one returns: a fault repeats, a raised signal is pending.
  for (int i = 0; i < kCrashCount; ++i) {
    if (kCrashes[i] == sig) ::sigaction(sig, &oldCrash[i], nullptr);
  }
  ::raise(sig);
}

void onTerminate() {
  unkeyTransmitter();
  restoreTerminal();
  if (oldTerminate) oldTerminate();
  std::abort();
}

void installCrashHandlers() {
  if (handlersInstalled) return;
  struct sigaction sa = {};
  sa.sa_handler = onCrash;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kCrashCount; ++i) ::sigaction(kCrashes[i], &sa, &oldCrash[i]);
  oldTerminate = std::set_terminate(onTerminate);
  handlersInstalled = true;
}

// Once neither the terminal nor a transmitter needs them.
void removeCrashHandlers() {
  if (!handlersInstalled || restoreFd.load() >= 0 || unkeyArmed.load()) return;
  for (int i = 0; i < kCrashCount; ++i) ::sigaction(kCrashes[i], &oldCrash[i], nullptr);
  std::set_terminate(oldTerminate);
  handlersInstalled = false;
}

}  // namespace

void armCrashRestore(int terminalFd) {
  std::lock_guard lock(armMutex);
  if (::tcgetattr(terminalFd, &savedModes) != 0) return;
  installCrashHandlers();
  restoreFd.store(terminalFd);
}

void disarmCrashRestore() {
  std::lock_guard lock(armMutex);
  if (restoreFd.exchange(-1) < 0) return;
  removeCrashHandlers();
}

void armCrashUnkey(const CrashUnkey& unkey) {
  std::lock_guard lock(armMutex);
  unkeyArmed.store(false);
  unkeyAction = unkey;
  installCrashHandlers();
  unkeyArmed.store(unkey.kind != CrashUnkey::Kind::None);
}

void disarmCrashUnkey() {
  std::lock_guard lock(armMutex);
  if (!unkeyArmed.exchange(false)) return;
  removeCrashHandlers();
}

void unkeyAsACrashWould() {
  std::lock_guard lock(armMutex);
  unkeyTransmitter();
  removeCrashHandlers();
}

}  // namespace cw
