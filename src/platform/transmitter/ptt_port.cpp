// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/ptt_port.h"

#include <sys/ioctl.h>

#include "platform/transmitter/gpio_ptt.h"
#include "platform/transmitter/hamlib_ptt.h"
#include "platform/transmitter/serial_ptt.h"

namespace cw {

namespace {
constexpr struct {
  PttKind kind;
  const char* name;
} kKinds[] = {{PttKind::Cat, "cat"},     {PttKind::Rts, "rts"},   {PttKind::Dtr, "dtr"},
              {PttKind::Cm108, "cm108"}, {PttKind::Gpio, "gpio"}, {PttKind::Rigctld, "rigctld"}};
}  // namespace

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
  if (p.kind == PttKind::Rigctld && p.port.empty()) p.port = "localhost:4532";
  if (p.kind == PttKind::Cm108 && p.line < 0) p.line = 3;
  if (p.kind == PttKind::Gpio && p.port.empty()) p.port = "/dev/gpiochip0";
  return p;
}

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
