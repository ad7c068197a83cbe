// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PTT on a serial port's RTS or DTR line, straight through the kernel's
// modem-control calls: Hamlib has no inverted form, and the line must be set
// to its unkeyed level the moment the port is open. The kernel side sits behind
// ModemPort, so that the line logic can be tested where no serial port exists
// (a pseudo-terminal has no modem lines).
#include <memory>
#include <string>

#include "platform/process/signals.h"
#include "platform/transmitter/transmitter.h"

namespace cw {

class ModemPort {
 public:
  virtual ~ModemPort() = default;
  // "" or why not; each leaves the port as it was on failure.
  virtual std::string open() = 0;
  virtual std::string setLines(int lines, bool asserted) = 0;  // TIOCM_RTS, TIOCM_DTR
  // Whether closing the port drops RTS and DTR (the termios HUPCL flag).
  virtual std::string dropLinesOnClose(bool drop) = 0;
  virtual void close() = 0;
  virtual int fd() const = 0;
  virtual void armCrashUnkey(const CrashUnkey& u) { cw::armCrashUnkey(u); }
  virtual void disarmCrashUnkey() { cw::disarmCrashUnkey(); }
};

// The real port: a serial device opened without becoming the controlling
// terminal and without waiting for carrier.
std::unique_ptr<ModemPort> kernelModemPort(const std::string& path);

class SerialPtt final : public Transmitter {
 public:
  // `line` is TIOCM_RTS or TIOCM_DTR; inverted: the line is asserted when unkeyed.
  // Throws std::runtime_error when the port cannot be opened and set unkeyed.
  SerialPtt(std::unique_ptr<ModemPort> port, int line, bool inverted, std::string name);
  ~SerialPtt() override;
  SerialPtt(const SerialPtt&) = delete;
  SerialPtt& operator=(const SerialPtt&) = delete;

  std::string setPtt(bool on) override;

  // The level of the line for a PTT state: asserted or not.
  static bool asserted(bool on, bool inverted) { return on != inverted; }

 private:
  std::string openUnkeyed();
  std::unique_ptr<ModemPort> port_;
  int line_;
  bool inverted_;
  std::string name_;
  bool open_ = false;
};

}  // namespace cw
