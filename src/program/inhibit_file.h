// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control operator's switch as the working directory keeps it: a file
// there while the transmitter is inhibited, holding who threw the switch and
// when, so that a station started again (by its service manager, its
// watchdog) stays inhibited until someone releases it.
#include <optional>
#include <string>

#include "platform/files/files.h"

namespace cw {

inline constexpr const char* kInhibitFile = "INHIBIT.TXT";

// What the file says (one line, as text), or none when the transmitter is
// released. A file that is there but cannot be read counts as inhibited, and
// so does a symbolic link to nothing.
std::optional<std::string> readInhibitMark(FileStore& files);
// "" when written (or removed), else why not.
std::string writeInhibitMark(FileStore& files, const std::string& mark);
std::string removeInhibitMark(FileStore& files);
// The mark of a switch thrown by `who` now: "by WHO at TIME".
std::string inhibitMarkOf(const std::string& who);

// --inhibit and --release, from the shell, in the working directory that `dir`
// names: the switch thrown, then the running station's word waited for. The
// exit status: 0 when the station took it or none runs there.
int inhibitMain(bool inhibit, const std::string& dir);

}  // namespace cw
