// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine as the system uses it, in four parts: its ports (tone generator
// and clock, time of day, text console and keyboard, files, machine notices),
// the input loop, the sound path with the transmitter's keying, and the
// display. The services are reached through the interfaces; the state the
// system keeps of them lives here, with the step boundaries every layer passes.
#include <optional>
#include <string>

#include "platform/abandon.h"
#include "platform/display.h"
#include "platform/input_loop.h"
#include "platform/ports.h"
#include "platform/sound_path.h"

namespace cw {

struct Platform {
  Platform(Clock& c, TimeOfDay& d, Terminal& t, FileStore& f, Notices& n) : ports{c, d, t, f, n} {}
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Ports ports;
  InputLoop input;
  SoundPath sound;
  Display display;
};

// Files, read in steps.
// Opens `name`, reads it with `read` and closes it as three steps, so that a hot
// key can be taken between them; the reader closes the file however the reading
// ends. None when the file cannot be opened or `read` gives none. No more than
// kFirstLineBytes are read, and a text cut there is said as a machine notice.
std::optional<std::string> readFileInSteps(Platform& p, const std::string& name,
                                           std::optional<std::string> (*read)(ByteReader&));

}  // namespace cw
