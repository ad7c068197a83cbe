// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_library.h"

#include <microhttpd.h>

namespace cw {

// Joins the server library's name to the version MHD_get_version reports at run time.
std::string webLibraryVersion() { return std::string("libmicrohttpd ") + MHD_get_version(); }

}  // namespace cw
