// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PTT through Hamlib: a rig's CAT command (any rig model Hamlib knows, its dummy
// rig included), a shared rigctld, and a CM108 sound card's GPIO pin.
#include <memory>
#include <string>

#include "platform/transmitter/ptt_port.h"

namespace cw {

// Throws std::runtime_error with one line when the rig cannot be opened or
// does not take the unkeyed state.
std::unique_ptr<Transmitter> openHamlibPtt(const PttPort& port);

// Hamlib's version, for --version and messages.
std::string hamlibVersion();

}  // namespace cw
