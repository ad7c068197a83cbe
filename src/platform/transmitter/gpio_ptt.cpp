// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/gpio_ptt.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/transmitter/line_ptt.h"

namespace cw {

// Keys a transmitter through one GPIO line. Construction requests the line at its inactive level
// and arms a crash unkey with the matching off value; setPtt passes changePttLine the steps that
// request, set and drop the line. lineFd_ is -1 while no line is held, and both setPtt and the
// destructor go by it.
gpio_v2_line_request gpioPttRequest(unsigned offset, bool inverted) {
  gpio_v2_line_request r;
  std::memset(&r, 0, sizeof r);
  r.offsets[0] = offset;
  r.num_lines = 1;
  // One byte short of the field, so the zero left by memset ends the name.
  std::strncpy(r.consumer, "cwstation ptt", sizeof r.consumer - 1);
  r.config.flags = GPIO_V2_LINE_FLAG_OUTPUT | (inverted ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0);
  // The output's first value, given with the request itself: inactive.
  r.config.num_attrs = 1;
  r.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  r.config.attrs[0].attr.values = 0;
  r.config.attrs[0].mask = 1;
  return r;
}

// Bit 0 stands for the first requested line, offsets[0]. The value is logical: on an active-low
// line, 1 still means keyed although the wire goes low.
gpio_v2_line_values gpioPttValues(bool on) {
  gpio_v2_line_values v;
  std::memset(&v, 0, sizeof v);
  v.bits = on ? 1 : 0;
  v.mask = 1;
  return v;
}

namespace {

class KernelGpioChip final : public GpioChip {
 public:
  explicit KernelGpioChip(std::string path) : path_(std::move(path)) {}
  std::string request(gpio_v2_line_request& request, int& lineFd) override {
    const int chip = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (chip < 0) return std::strerror(errno);
    const int rc = ::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request);
    // The error text is taken before close, which may change errno.
    const std::string why = rc == 0 ? std::string() : std::strerror(errno);
    ::close(chip);  // the line's own descriptor holds the request
    if (rc == 0) lineFd = request.fd;
    return why;
  }
  std::string set(int lineFd, const gpio_v2_line_values& values) override {
    gpio_v2_line_values v = values;
    return ::ioctl(lineFd, GPIO_V2_LINE_SET_VALUES_IOCTL, &v) == 0 ? std::string() : std::strerror(errno);
  }
  void release(int lineFd) override {
    if (lineFd >= 0) ::close(lineFd);
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<GpioChip> kernelGpioChip(const std::string& path) { return std::make_unique<KernelGpioChip>(path); }

GpioPtt::GpioPtt(std::unique_ptr<GpioChip> chip, unsigned offset, bool inverted, std::string name)
    : chip_(std::move(chip)), offset_(offset), inverted_(inverted), name_(std::move(name)) {
  // After a throw here the destructor does not run; a failed request returns before lineFd_ is set
  // or the crash unkey armed, so nothing is left to undo.
  if (const std::string problem = requestUnkeyed(); !problem.empty()) throw std::runtime_error(problem);
}

GpioPtt::~GpioPtt() {
  if (lineFd_ < 0) return;
  // Unkeying needs the descriptor still open, and disarming comes before release so that the crash
  // unkey never holds a closed descriptor number, which the system may give to another file.
  chip_->set(lineFd_, gpioPttValues(false));
  chip_->disarmCrashUnkey();
  chip_->release(lineFd_);
}

std::string GpioPtt::requestUnkeyed() {
  gpio_v2_line_request r = gpioPttRequest(offset_, inverted_);
  int fd = -1;
  if (std::string why = chip_->request(r, fd); !why.empty()) return "cannot have " + name_ + ": " + why;
  lineFd_ = fd;
  CrashUnkey u;
  u.kind = CrashUnkey::Kind::Ioctl;
  u.fd = fd;
  u.request = GPIO_V2_LINE_SET_VALUES_IOCTL;
  const gpio_v2_line_values off = gpioPttValues(false);
  // The off value is stored as raw bytes, so the build must stop if it outgrows the buffer.
  static_assert(sizeof off <= sizeof u.bytes);
  std::memcpy(u.bytes, &off, sizeof off);
  u.size = sizeof off;
  chip_->armCrashUnkey(u);
  return {};
}

std::string GpioPtt::setPtt(bool on) {
  // A fresh request leaves the line unkeyed, so keying still takes the set step.
  return changePttLine(
      lineFd_ >= 0, [&] { return requestUnkeyed(); }, [&] { return chip_->set(lineFd_, gpioPttValues(on)); },
      [&] {
        chip_->disarmCrashUnkey();
        chip_->release(lineFd_);
        lineFd_ = -1;
      },
      name_);
}

}  // namespace cw
