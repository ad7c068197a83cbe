// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The versions of the sound libraries the program runs on, for --version.
#include <string>

namespace cw {

// "RtAudio 5.2.0, libpulse 16.1.0, libsndfile-1.2.0": what is loaded, not what
// was built against.
std::string soundLibraryVersions();

}  // namespace cw
