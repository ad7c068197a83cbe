// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/ptt_port.h"

#include <sys/ioctl.h>

#include <vector>

#include "platform/transmitter/gpio_ptt.h"
#include "platform/transmitter/hamlib_ptt.h"
#include "platform/transmitter/serial_ptt.h"

namespace cw {

namespace {
// kind, name, rig, needs a port, its default, inverts, has a line, needs it, its default
constexpr PttKindFacts kKinds[] = {
    {PttKind::Cat, "cat", true, false, "", false, false, false, -1},
    {PttKind::Rts, "rts", false, true, "", true, false, false, -1},
    {PttKind::Dtr, "dtr", false, true, "", true, false, false, -1},
    {PttKind::Cm108, "cm108", false, true, "", false, true, false, 3},
    {PttKind::Gpio, "gpio", false, false, "/dev/gpiochip0", true, true, true, -1},
    {PttKind::Rigctld, "rigctld", false, false, "localhost:4532", false, false, false, -1},
};
}  // namespace

// A linear search of kKinds, which holds one row for each PttKind; the reference points into that
// static table, so it stays valid for the whole run.
const PttKindFacts& pttKindFacts(PttKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k;
  }
  // Reached only by a value outside the enum: the cat row stands in, so that callers need no null
  // check.
  return kKinds[0];
}

std::string pttKindsWith(bool PttKindFacts::*fact, const char* last) {
  std::vector<const char*> names;
  for (const auto& k : kKinds) {
    // The null test comes first, since a null member pointer must not be applied to a row.
    if (!fact || k.*fact) names.push_back(k.name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 puts ", " before the second and i = 2 puts `last` before the third;
    // a single name gets neither.
    if (i > 0) out += i + 1 == names.size() ? last : ", ";
    out += names[i];
  }
  return out;
}

// The match is exact, case included; an unknown or empty name gives nullopt.
std::optional<PttKind> pttKindNamed(std::string_view name) {
  for (const auto& k : kKinds) {
    if (name == k.name) return k.kind;
  }
  return std::nullopt;
}

const char* pttKindName(PttKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

PttPort withDefaults(PttPort p) {
  const PttKindFacts& k = pttKindFacts(p.kind);
  if (p.port.empty()) p.port = k.portDefault;
  // Only a negative line counts as not given: 0 stays, being a valid offset on a GPIO chip.
  if (p.line < 0) p.line = k.lineDefault;
  return p;
}

// Defaults are filled in here, so a caller may pass the port as the options left it.
std::unique_ptr<Transmitter> openTransmitter(const PttPort& given) {
  const PttPort p = withDefaults(given);
  switch (p.kind) {
    case PttKind::Rts:
      return std::make_unique<SerialPtt>(kernelModemPort(p.port), TIOCM_RTS, p.inverted, "RTS of " + p.port);
    case PttKind::Dtr:
      return std::make_unique<SerialPtt>(kernelModemPort(p.port), TIOCM_DTR, p.inverted, "DTR of " + p.port);
    case PttKind::Gpio:
      return std::make_unique<GpioPtt>(kernelGpioChip(p.port), static_cast<unsigned>(p.line), p.inverted,
                                       "line " + std::to_string(p.line) + " of " + p.port);
    case PttKind::Cat:
    case PttKind::Cm108:
    case PttKind::Rigctld:
      break;
  }
  return openHamlibPtt(p);
}

}  // namespace cw
