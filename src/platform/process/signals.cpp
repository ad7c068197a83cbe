// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/signals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace cw {

namespace {

constexpr int kCaught[SignalPipe::kCaughtSignals] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGUSR1};

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free flags");
std::atomic<int> pipeWriteFd{-1};
std::atomic<int> quitCaught{0};
std::atomic<bool> resizeCaught{false};
std::atomic<bool> reopenCaught{false};

extern "C" void onSignal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH) {
    resizeCaught.store(true);
  } else if (sig == SIGUSR1) {
    reopenCaught.store(true);
  } else {
    int none = 0;
    quitCaught.compare_exchange_strong(none, sig);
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
  for (int i = 0; i < SignalPipe::kCaughtSignals; ++i) ::sigaction(kCaught[i], &sa, &old_[i]);
}

SignalPipe::~SignalPipe() {
  for (int i = 0; i < SignalPipe::kCaughtSignals; ++i) ::sigaction(kCaught[i], &old_[i], nullptr);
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

constexpr int kCrashes[6] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
// Arming and disarming come from the flow (the terminal) and from the
// transmitter's thread (its port): one at a time. The handlers take no lock;
// they see an action only while it is armed, and it is armed only once written.
std::mutex armMutex;
struct termios savedModes;
std::atomic<int> restoreFd{-1};
CrashUnkey unkeyAction;
std::atomic<bool> unkeyArmed{false};
struct sigaction oldCrash[6];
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
  for (int i = 0; i < 6; ++i) {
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
  for (int i = 0; i < 6; ++i) ::sigaction(kCrashes[i], &sa, &oldCrash[i]);
  oldTerminate = std::set_terminate(onTerminate);
  handlersInstalled = true;
}

// Once neither the terminal nor a transmitter needs them.
void removeCrashHandlers() {
  if (!handlersInstalled || restoreFd.load() >= 0 || unkeyArmed.load()) return;
  for (int i = 0; i < 6; ++i) ::sigaction(kCrashes[i], &oldCrash[i], nullptr);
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
