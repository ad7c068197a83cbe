// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which push-to-talk the station keys, as the options name it, and the one
// place that opens it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/transmitter/transmitter.h"

namespace cw {

enum class PttKind { Cat, Rts, Dtr, Cm108, Gpio, Rigctld };

struct PttPort {
  PttKind kind = PttKind::Cat;
  int rigModel = 0;        // cat: Hamlib's rig model number
  std::string rigPort;     // cat: the rig's port (serial device, or HOST:PORT for a network rig)
  int rigSpeed = 0;        // cat: serial speed; 0 for the rig's default
  std::string port;        // rts, dtr: serial device; cm108: hidraw device; gpio: chip; rigctld: HOST:PORT
  bool inverted = false;   // rts, dtr, gpio: the line is low (asserted, for RTS/DTR: high) when keyed
  int line = -1;           // cm108: GPIO number 1-8; gpio: line offset on the chip; -1 for the default
};

// "cat", "rts", ... to the kind, and back.
std::optional<PttKind> pttKindNamed(std::string_view name);
const char* pttKindName(PttKind kind);

// The defaults of the kinds that have them: rigctld localhost:4532, the CM108's GPIO 3.
PttPort withDefaults(PttPort p);

// Opens the PTT with the transmitter unkeyed, and from then on a crash unkeys
// it too where a single system call can. Throws std::runtime_error with one line.
std::unique_ptr<Transmitter> openTransmitter(const PttPort& port);

}  // namespace cw
