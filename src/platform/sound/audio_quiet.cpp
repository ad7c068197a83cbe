// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/audio_quiet.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace cw {

// Keeps library messages off standard error in two ways: QuietStderr redirects the descriptor
// while it lives, and silenceSoundLibraries() installs handlers that discard messages. Descriptor
// 2 belongs to the whole process, so other threads' error output vanishes too meanwhile. The
// destructor restores the saved copy.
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
  // Flushed before the restore, so that text still buffered goes to /dev/null.
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
}

namespace {
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}
void ignoreJack(const char*) {}
}  // namespace

void silenceSoundLibraries() {
  snd_lib_error_set_handler(ignoreAlsa);
  // JACK comes in with RtAudio, not linked here: reached only when it is loaded.
  using SetFunction = void (*)(void (*)(const char*));
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
    if (void* f = ::dlsym(RTLD_DEFAULT, name)) reinterpret_cast<SetFunction>(f)(ignoreJack);
  }
}

}  // namespace cw

