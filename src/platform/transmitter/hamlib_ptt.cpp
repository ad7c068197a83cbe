// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/transmitter/hamlib_ptt.h"

#include <hamlib/rig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <stdexcept>

#include "platform/process/signals.h"

namespace cw {

namespace {

// Hamlib's messages would land on the operator's screen.
int quiet(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return RIG_OK; }

// Hamlib's text for an error code, without the trace that rigerror() appends.
std::string errorText(int rc) {
  std::string text = rigerror2(rc);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

void setConf(RIG* rig, const char* name, const std::string& value) {
  const token_t token = rig_token_lookup(rig, name);
  if (token == RIG_CONF_END) throw std::runtime_error(std::string("Hamlib has no setting ") + name + " for this rig");
  if (rig_set_conf(rig, token, value.c_str()) != RIG_OK) {
    throw std::runtime_error(std::string("Hamlib refuses ") + name + " " + value);
  }
}

// What is wrong with the device file at `path`, as the system says it: Hamlib
// says "IO error" of a device that is not there and of one it may not open.
// "" when nothing is, so that Hamlib's own word stands. Looked at, not
// opened: an open of a serial port raises its RTS and DTR lines.
std::string deviceProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return "not a device";
  if (::access(path.c_str(), R_OK | W_OK) != 0) return std::strerror(errno);
  return {};
}

// A network rig (rigctld) that went away must not end the program by SIGPIPE.
struct IgnoredSigpipe {
  struct sigaction old {};
  IgnoredSigpipe() {
    struct sigaction sa = {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, &old);
  }
  ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &old, nullptr); }
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;
};

// Hamlib 4.5 keeps the name setlocale() returns across its own setlocale() calls,
// which frees it unless the numeric locale is already "C": it is made "C" for
// as long as the rig is open, and the program's own is put back after. For that
// long too, since Hamlib runs on the port's thread while the flow runs on, its
// setlocale() calls then set what is already set and change nothing under the
// flow. (Nothing the flow prints after its start depends on the numeric locale.)
struct NumericLocaleC {
  std::string saved;
  NumericLocaleC() {
    if (const char* now = std::setlocale(LC_NUMERIC, nullptr)) saved = now;
    std::setlocale(LC_NUMERIC, "C");
  }
  ~NumericLocaleC() {
    if (!saved.empty()) std::setlocale(LC_NUMERIC, saved.c_str());
  }
  NumericLocaleC(const NumericLocaleC&) = delete;
  NumericLocaleC& operator=(const NumericLocaleC&) = delete;
};

class HamlibPtt final : public Transmitter {
 public:
  explicit HamlibPtt(const PttPort& port) : port_(port) {
    rig_set_debug(RIG_DEBUG_NONE);
    rig_set_debug_callback(quiet, nullptr);
    if (const std::string why = open(); !why.empty()) throw std::runtime_error(why);
  }
  ~HamlibPtt() override {
    if (rig_ && opened_) rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    close();
  }
  HamlibPtt(const HamlibPtt&) = delete;
  HamlibPtt& operator=(const HamlibPtt&) = delete;

  std::string setPtt(bool on) override {
    if (!opened_) {
      if (const std::string why = open(); !why.empty()) return why;
    }
    const int rc = rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
    if (rc == RIG_OK) return {};
    const std::string why = what() + ": " + errorText(rc);
    // A port that did not answer in time is still there: asked again on the
    // same connection, which a rigctld that stopped takes up in order when it
    // goes on (Hamlib drops the late answers before each command). Opening it
    // anew would leave connections in its queue, and costs memory each time:
    // Hamlib 4.5's network rig allocates its CTCSS and DCS lists into the rig
    // model's shared capabilities at every open, never to be freed (752 bytes).
    // Any other failure closes it: opened again at the next call.
    if (rc != -RIG_ETIMEOUT) close();
    return why;
  }

 private:
  std::string what() const {
    switch (port_.kind) {
      case PttKind::Rigctld: return "rigctld at " + port_.port;
      case PttKind::Cm108: return "CM108 " + port_.port;
      default: return "rig model " + std::to_string(port_.rigModel) + (port_.rigPort.empty() ? "" : " on " + port_.rigPort);
    }
  }

  std::string open() {
    close();
    const rig_model_t model = port_.kind == PttKind::Rigctld ? RIG_MODEL_NETRIGCTL
                              : port_.kind == PttKind::Cm108  ? RIG_MODEL_DUMMY
                                                              : port_.rigModel;
    rig_ = rig_init(model);
    if (!rig_) return "Hamlib knows no rig model " + std::to_string(model);
    try {
      // A port that does not answer holds up the station's single flow: briefly.
      setConf(rig_, "timeout", "500");
      setConf(rig_, "retry", "0");
      if (port_.kind == PttKind::Rigctld) {
        setConf(rig_, "rig_pathname", port_.port);
      } else if (port_.kind == PttKind::Cm108) {
        setConf(rig_, "ptt_type", "CM108");
        setConf(rig_, "ptt_pathname", port_.port);
        setConf(rig_, "ptt_bitnum", std::to_string(port_.line - 1));
      } else {
        if (!port_.rigPort.empty()) setConf(rig_, "rig_pathname", port_.rigPort);
        // A rig that says it has no PTT of its own (Hamlib's dummy rig) is keyed by its CAT command.
        if (rig_->state.pttport.type.ptt == RIG_PTT_NONE) setConf(rig_, "ptt_type", "RIG");
        if (port_.rigSpeed > 0) rig_->state.rigport.parm.serial.rate = port_.rigSpeed;
      }
    } catch (const std::runtime_error& e) {
      close();
      return e.what();
    }
    const int rc = rig_open(rig_);
    if (rc != RIG_OK) {
      const std::string device = devicePath();
      const std::string problem = device.empty() ? "" : deviceProblem(device);
      const std::string why = "cannot open " + what() + ": " + (problem.empty() ? errorText(rc) : problem);
      close();
      return why;
    }
    opened_ = true;
    const int off = rig_set_ptt(rig_, RIG_VFO_CURR, RIG_PTT_OFF);
    if (off != RIG_OK) {
      const std::string why = what() + " does not take PTT: " + errorText(off);
      close();
      return why;
    }
    armUnkey();
    return {};
  }

  // The device file Hamlib opens, if the port is one: the CM108's hidraw
  // device, a rig's serial port. "" for a network rig.
  std::string devicePath() const {
    if (port_.kind == PttKind::Cm108) return rig_->state.pttport.pathname;
    if (port_.kind == PttKind::Rigctld || rig_->state.rigport.type.rig != RIG_PORT_SERIAL) return {};
    return rig_->state.rigport.pathname;
  }

  // What a crash can still do: write rigctld's own unkey command on its socket,
  // or the CM108's unkeyed output report on its device. A rig's CAT command
  // goes through Hamlib, which a signal handler cannot call.
  void armUnkey() {
    CrashUnkey u;
    if (port_.kind == PttKind::Rigctld) {
      const char* command = rig_->state.vfo_opt ? "T currVFO 0\n" : "T 0\n";
      u.kind = CrashUnkey::Kind::Write;
      u.fd = rig_->state.rigport.fd;
      u.size = static_cast<unsigned>(std::strlen(command));
      std::memcpy(u.bytes, command, u.size);
    } else if (port_.kind == PttKind::Cm108) {
      // The HID output report: report number, then GPIO data and direction.
      const unsigned char report[5] = {0, 0, 0, static_cast<unsigned char>(1u << (port_.line - 1)), 0};
      u.kind = CrashUnkey::Kind::Write;
      u.fd = rig_->state.pttport.fd;
      u.size = sizeof report;
      std::memcpy(u.bytes, report, sizeof report);
    }
    if (u.kind != CrashUnkey::Kind::None && u.fd >= 0) armCrashUnkey(u);
  }

  void close() {
    disarmCrashUnkey();
    if (!rig_) return;
    if (opened_) rig_close(rig_);
    rig_cleanup(rig_);
    rig_ = nullptr;
    opened_ = false;
  }

  NumericLocaleC locale_;  // first in, last out
  PttPort port_;
  IgnoredSigpipe sigpipe_;
  RIG* rig_ = nullptr;
  bool opened_ = false;
};

}  // namespace

std::unique_ptr<Transmitter> openHamlibPtt(const PttPort& port) { return std::make_unique<HamlibPtt>(port); }

std::string hamlibVersion() { return hamlib_version; }

}  // namespace cw
