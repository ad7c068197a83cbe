/*
 * Keeps library messages off standard error: a guard object points its descriptor at /dev/null
 * until destroyed, and a separate call gives ALSA an error handler that prints nothing.
 */
#include "platform/audio_quiet.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace cw {

QuietStderr::QuietStderr() {
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
}

QuietStderr::~QuietStderr() {
  // Flushed before the descriptor is restored, or text buffered meanwhile would appear afterwards.
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
}

namespace {
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void silenceAlsa() { snd_lib_error_set_handler(ignoreAlsa); }

}  // namespace cw
