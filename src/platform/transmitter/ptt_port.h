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

// What each kind of PTT is given: the one table that the options, their
// checks, their help and the defaults come from.
struct PttKindFacts {
  PttKind kind;
  const char* name;         // as --ptt names it
  bool rig;                 // a Hamlib rig model, with its own port and speed (--rig-*)
  bool needsPort;           // --ptt-port must be given
  const char* portDefault;  // --ptt-port when none is given; "" for none
  bool inverts;             // --ptt-invert applies
  bool hasLine;             // --ptt-line applies
  bool needsLine;           // ... and must be given
  int lineDefault;          // --ptt-line when none is given; -1 for none
};
const PttKindFacts& pttKindFacts(PttKind kind);

// "cat", "rts", ... to the kind, and back.
std::optional<PttKind> pttKindNamed(std::string_view name);
const char* pttKindName(PttKind kind);
// The names of the kinds that have `fact` ("rts, dtr and gpio"), each kind
// when `fact` is null; the last joined by `last`.
std::string pttKindsWith(bool PttKindFacts::*fact, const char* last = " and ");

// The defaults of the kinds that have them: rigctld localhost:4532, the CM108's GPIO 3.
PttPort withDefaults(PttPort p);

// Opens the PTT with the transmitter unkeyed, and from then on a crash unkeys
// it too where a single system call can. Throws std::runtime_error with one line.
std::unique_ptr<Transmitter> openTransmitter(const PttPort& port);

}  // namespace cw
