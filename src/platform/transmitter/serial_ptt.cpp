// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/serial_ptt.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/transmitter/line_ptt.h"

namespace cw {

namespace {

std::string errnoText() { return std::strerror(errno); }

class KernelModemPort final : public ModemPort {
 public:
  explicit KernelModemPort(std::string path) : path_(std::move(path)) {}
  ~KernelModemPort() override { close(); }

  std::string open() override {
    close();
    // The kernel raises RTS and DTR as it opens a port whose speed is not 0;
    // the caller lowers its line at once after this returns.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return errnoText();
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
      const std::string why = errnoText() + " (no modem lines)";
      close();
      return why;
    }
    return {};
  }
  std::string setLines(int lines, bool asserted) override {
    if (fd_ < 0) return "port not open";
    return ::ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &lines) == 0 ? std::string() : errnoText();
  }
  std::string dropLinesOnClose(bool drop) override {
    struct termios t;
    if (::tcgetattr(fd_, &t) != 0) return errnoText();
    if (drop) t.c_cflag |= HUPCL;
    else t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    // CLOCAL: the port carries no data, carrier detect means nothing here.
    t.c_cflag |= CLOCAL;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0 ? std::string() : errnoText();
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const override { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<ModemPort> kernelModemPort(const std::string& path) { return std::make_unique<KernelModemPort>(path); }

SerialPtt::SerialPtt(std::unique_ptr<ModemPort> port, int line, bool inverted, std::string name)
    : port_(std::move(port)), line_(line), inverted_(inverted), name_(std::move(name)) {
  if (const std::string problem = openUnkeyed(); !problem.empty()) throw std::runtime_error(problem);
}

SerialPtt::~SerialPtt() {
  if (open_) {
    port_->setLines(line_, asserted(false, inverted_));
    port_->disarmCrashUnkey();
  }
  port_->close();
}

std::string SerialPtt::openUnkeyed() {
  open_ = false;
  port_->disarmCrashUnkey();
  if (std::string why = port_->open(); !why.empty()) return "cannot open " + name_ + ": " + why;
  // First the unkeyed level, then everything else.
  if (std::string why = port_->setLines(line_, asserted(false, inverted_)); !why.empty()) {
    port_->close();
    return "cannot set " + name_ + " unkeyed: " + why;
  }
  // Closing drops both lines: unkeyed for a line keyed high, keyed for an
  // inverted one, which must keep its level when the program ends however it ends.
  if (std::string why = port_->dropLinesOnClose(!inverted_); !why.empty()) {
    port_->close();
    return "cannot set " + name_ + ": " + why;
  }
  CrashUnkey u;
  u.kind = inverted_ ? CrashUnkey::Kind::SetModemLines : CrashUnkey::Kind::ClearModemLines;
  u.fd = port_->fd();
  u.modemLines = line_;
  port_->armCrashUnkey(u);
  open_ = true;
  return {};
}

std::string SerialPtt::setPtt(bool on) {
  return changePttLine(
      open_, [&] { return openUnkeyed(); }, [&] { return port_->setLines(line_, asserted(on, inverted_)); },
      [&] {
        port_->disarmCrashUnkey();
        port_->close();
        open_ = false;
      },
      name_);
}

}  // namespace cw
