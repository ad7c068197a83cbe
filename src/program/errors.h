// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the program says what went wrong, and what ends it.
#include <exception>
#include <string>

namespace cw {

// One line on standard error, named for the program: "cwstation: LINE".
void sayError(const std::string& line);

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
