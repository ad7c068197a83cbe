// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What ends a way of running the program when something goes wrong.
#include <exception>

#include "platform/process/say_error.h"

namespace cw {

// Runs a way of running the program; an exception that escapes it (everything
// it made gone, the terminal restored) is said, and ends it with status 1.
template <typename Run>
int sayingErrors(Run&& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    sayError(e.what());
    return 1;
  }
}

}  // namespace cw
