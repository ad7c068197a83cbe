// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/transmitter_switch.h"

#include "program/inhibit_file.h"

namespace cw {

namespace {
// The inhibit file is looked at this often, for a switch thrown from the shell,
// and the station's waits wake at least as often to do so.
constexpr auto kLookEvery = std::chrono::seconds(1);
}  // namespace

TransmitterSwitch::TransmitterSwitch(Machine& machine) : m_(machine) {
  m_.wait.limitSleeps({std::chrono::seconds(kLookEvery).count(), 0});
  if (const auto mark = readInhibitMark(m_.files)) {
    fileMark_ = *mark;
    set(true, *mark, "Transmitter inhibited (" + *mark + "): unkeyed and muted until released.");
  } else {
    acknowledge();
  }
  fileLooked_ = std::chrono::steady_clock::now();
}

void TransmitterSwitch::set(bool on, const std::string& mark, const std::string& notice) {
  if (on) {
    inhibitTransmitter(m_.platform);
  } else {
    releaseTransmitter(m_.platform);
  }
  mark_ = on ? mark : "";
  postNotice(m_.notices, notice);
  changed = true;
  acknowledge();
}

void TransmitterSwitch::acknowledge() { m_.here.sayTaken(m_.platform.sound.ptt.inhibited); }

std::string TransmitterSwitch::answer() const {
  return switchTakenText(m_.here.dir(), m_.here.pid(), m_.platform.sound.ptt.inhibited);
}

bool TransmitterSwitch::takeControls(WebService& web) {
  const std::vector<ControlRequest> asked = web.takeControls();
  for (const ControlRequest& c : asked) {
    const bool on = c.action == ControlRequest::Action::Inhibit;
    if (on == m_.platform.sound.ptt.inhibited) continue;
    const std::string mark = inhibitMarkOf(c.client);
    const std::string problem = on ? writeInhibitMark(m_.files, mark) : removeInhibitMark();
    std::string notice = on ? "Transmitter inhibited by the control operator at " + c.client +
                                  ": unkeyed and muted, the schedule goes on."
                            : "Transmitter released by the control operator at " + c.client + ": keying goes on.";
    if (problem.empty()) {
      fileMark_ = on ? std::optional<std::string>(mark) : std::nullopt;
    } else {
      notice += " " + std::string(kInhibitFile) + " not " + (on ? "written" : "removed") + " (" + problem +
                "): a restart does not know it.";
    }
    set(on, mark, notice);
  }
  return !asked.empty();
}

void TransmitterSwitch::lookAtFile(std::chrono::steady_clock::time_point now) {
  if (now - fileLooked_ < kLookEvery) return;
  fileLooked_ = now;
  // A new mark is a new throw, though the file was there when last looked at
  // (one the station could not remove when a client released it).
  const auto mark = readInhibitMark(m_.files);
  if (mark == fileMark_) return;
  fileMark_ = mark;
  if (mark && !m_.platform.sound.ptt.inhibited) {
    set(true, *mark, "Transmitter inhibited (" + *mark + "): unkeyed and muted, the schedule goes on.");
  } else if (!mark && m_.platform.sound.ptt.inhibited) {
    set(false, "", "Transmitter released: keying goes on.");
  }
}

}  // namespace cw
