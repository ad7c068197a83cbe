// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The version of the web page's server library, for --version.
#include <string>

namespace cw {

// "libmicrohttpd 0.9.75": what is loaded, not what was built against.
std::string webLibraryVersion();

}  // namespace cw
