// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// --set-id TEXT: the station ID written from the command line, as the ID
// editor would write the text typed into its line.
#include <cstdio>
#include <string_view>

#include "platform/files/files.h"

namespace cw {

// Writes the ID file in `files` and says so on `out`; a refusal or a failure
// goes to `err`. Returns the exit status: 0, 1 when the file could not be
// written, 2 for a text that cannot be the ID.
int setIdMain(std::string_view typed, FileStore& files, std::FILE* out, std::FILE* err);

}  // namespace cw
