// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signals of a terminal program, carried into its single flow: a self-pipe
// whose read end wakes the program's waits, and the restore of the terminal on
// a crash.
#include <csignal>
#include <string>

namespace cw {

// While it lives, SIGINT, SIGTERM, SIGHUP, SIGWINCH and SIGUSR1 are caught,
// and so is every other signal whose default action ends the program but a
// fault's (endsAsItsDefault below): the handler only records the signal and
// writes one byte into the pipe.
class SignalPipe {
 public:
  SignalPipe();   // throws std::runtime_error when the pipe cannot be made
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Readable while a signal is not yet taken; for poll().
  int readFd() const { return fds_[0]; }
  // The first signal that asks the program to end, or 0; it stays set once
  // caught. Leaves the pipe alone, so that a wait about to begin still wakes.
  int quitSignal();
  // Empties the pipe; true once for each run of window size changes.
  bool takeResize();


 private:
  void drain();
  int fds_[2] = {-1, -1};
  struct sigaction old_[NSIG] = {};  // by signal number, of those caught
};

// How a crash unkeys the transmitter: one system call on a descriptor that is
// already open, nothing that allocates or locks.
struct CrashUnkey {
  enum class Kind { None, ClearModemLines, SetModemLines, Write, Ioctl } kind = Kind::None;
  int fd = -1;
  int modemLines = 0;              // TIOCM_RTS, TIOCM_DTR
  unsigned long request = 0;       // Ioctl: the request, `bytes` its argument
  unsigned char bytes[64] = {};    // Write: the bytes; Ioctl: the argument
  unsigned size = 0;
};

// Until disarmed, a crash (the signals below) or an exception that escapes
// everything first unkeys the transmitter as `unkey` says, before the terminal
// is put back. Arming again replaces the action. The transmitter's own thread
// arms and disarms as it opens and closes its port.
void armCrashUnkey(const CrashUnkey& unkey);
void disarmCrashUnkey();
// Performs the armed action now, once, as a crash would, and disarms it: for a
// port whose own thread does not come back to unkey it.
void unkeyAsACrashWould();

// The first signal that asks the program to end (SIGINT, SIGTERM, SIGHUP, or
// one that ends it as its default would), caught by the SignalPipe alive now, or 0. For work that cannot
// wait on the pipe, such as reading a long file, to stop in good time.
int caughtQuitSignal();

// SIGUSR1, caught by the SignalPipe alive now: the program is asked to reopen
// its log (logrotate's postrotate sends it). True once for each run of them.
bool takeReopenSignal();

// A closed pipe or socket on the other end of a write (SIGPIPE) and a write
// past the file-size limit (SIGXFSZ) would kill the program on the spot: the
// terminal left in its modes, a recording without its header. Ignored, each is
// the write error EPIPE or EFBIG that the writer reports, as it reports a full disk.
void ignoreWriteSignals();

// The signals nobody sends this program to stop it, whose default action
// ends a process all the same: SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
// SIGPWR, SIGSTKFLT, SIGXCPU and the real-time signals. The program sets no
// timer and asks for no I/O signal, so none of them means anything here. Each
// ends it as SIGTERM does (the sound silenced, the transmitter unkeyed by its
// port, whatever kind it is, the files closed, the terminal restored), and
// then the program dies of it (raiseEndingSignal), as its default would have
// ended it: a service manager sees a signal, not an orderly stop.
bool endsAsItsDefault(int sig);
// Once everything is closed: when the run ended by such a signal, the program
// dies of it now. Returns only when it did not.
void raiseEndingSignal();
// "SIGTERM", "SIGRTMIN+2": a signal as the log names it.
std::string signalName(int sig);

// Until disarmed, a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT,
// SIGTRAP, SIGSYS) or an
// exception that escapes everything first puts the terminal back as it was
// now: its saved modes, the normal screen, a visible cursor. Then the crash
// goes on as it would have.
void armCrashRestore(int terminalFd);
void disarmCrashRestore();

}  // namespace cw
