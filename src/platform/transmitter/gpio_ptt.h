// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PTT on a GPIO line (a Raspberry Pi's, a USB GPIO adapter's) named as the
// kernel names it now: a chip (/dev/gpiochipN) and a line offset, through the
// GPIO character device. Hamlib reaches GPIO only through the old sysfs numbers.
// The line is requested as an output already at its unkeyed level, so asking
// for it does not pulse it; an inverted line is requested active-low.
#include <linux/gpio.h>

#include <memory>
#include <string>

#include "platform/process/signals.h"
#include "platform/transmitter/transmitter.h"

namespace cw {

// The request for one output line, unkeyed.
gpio_v2_line_request gpioPttRequest(unsigned offset, bool inverted);
// The values that key (on) or unkey the requested line.
gpio_v2_line_values gpioPttValues(bool on);

// The kernel side: the chip's descriptor and the line's.
class GpioChip {
 public:
  virtual ~GpioChip() = default;
  // "" or why not; on success `lineFd` holds the line's descriptor.
  virtual std::string request(gpio_v2_line_request& request, int& lineFd) = 0;
  virtual std::string set(int lineFd, const gpio_v2_line_values& values) = 0;
  virtual void release(int lineFd) = 0;
  virtual void armCrashUnkey(const CrashUnkey& u) { cw::armCrashUnkey(u); }
  virtual void disarmCrashUnkey() { cw::disarmCrashUnkey(); }
};

std::unique_ptr<GpioChip> kernelGpioChip(const std::string& path);

class GpioPtt final : public Transmitter {
 public:
  // Throws std::runtime_error when the line cannot be had.
  GpioPtt(std::unique_ptr<GpioChip> chip, unsigned offset, bool inverted, std::string name);
  ~GpioPtt() override;
  GpioPtt(const GpioPtt&) = delete;
  GpioPtt& operator=(const GpioPtt&) = delete;

  std::string setPtt(bool on) override;

 private:
  std::string requestUnkeyed();
  std::unique_ptr<GpioChip> chip_;
  unsigned offset_;
  bool inverted_;
  std::string name_;
  int lineFd_ = -1;
};

}  // namespace cw
