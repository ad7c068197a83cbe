// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/transmitter_switch.h"

#include "program/inhibit_file.h"

namespace cw {

TransmitterSwitch::TransmitterSwitch(Machine& machine) : m_(machine), watch_(".", kInhibitFile) {
  if (const auto mark = readInhibitMark(m_.files)) {
    fileMark_ = *mark;
    set(true, *mark, "Transmitter inhibited (" + *mark + "): unkeyed and muted until released.");
  } else {
    acknowledge();
  }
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

void TransmitterSwitch::acknowledge() { m_.here.sayTaken(m_.platform.ptt.inhibited()); }

std::string TransmitterSwitch::answer() const {
  return switchTakenText(m_.here.dir(), m_.here.pid(), m_.platform.ptt.inhibited());
}

bool TransmitterSwitch::takeControls(WebService& web) {
  const std::vector<ControlRequest> asked = web.takeControls();
  for (const ControlRequest& c : asked) {
    const bool on = c.action == ControlRequest::Action::Inhibit;
    const bool thrown = on != m_.platform.ptt.inhibited();
    // Asked again while the file does not say it yet: the file is tried again.
    if (!thrown && fileMark_.has_value() == on) continue;
    const std::string mark = thrown ? inhibitMarkOf(c.client) : mark_;
    const std::string problem = on ? writeInhibitMark(m_.files, mark) : removeInhibitMark(m_.files);
    const std::string unkept = problem.empty() ? "" : std::string(kInhibitFile) + " not " +
                                                          (on ? "written" : "removed") + " (" + problem + ")";
    if (problem.empty()) fileMark_ = on ? std::optional<std::string>(mark) : std::nullopt;
    // The client hears that a restart would not know it, as the notice says.
    if (!problem.empty()) web.controlNotKept(c.number, unkept + ", so a restart comes up " + (on ? "released" : "inhibited"));
    if (!thrown) {
      if (problem.empty()) postNotice(m_.notices, std::string(kInhibitFile) + (on ? " written" : " removed") +
                                                      ": the switch holds across a restart now.");
      continue;
    }
    std::string notice = on ? "Transmitter inhibited by the control operator at " + c.client +
                                  ": unkeyed and muted, the schedule goes on."
                            : "Transmitter released by the control operator at " + c.client + ": keying goes on.";
    if (!problem.empty()) notice += " " + unkept + ": a restart does not know it.";
    set(on, mark, notice);
  }
  return !asked.empty();
}

void TransmitterSwitch::lookAtFile() {
  watch_.changed();  // whatever the watch says, the file itself is what counts
  // A new mark is a new throw, though the file was there when last looked at
  // (one the station could not remove when a client released it).
  const auto mark = readInhibitMark(m_.files);
  if (mark == fileMark_) return;
  fileMark_ = mark;
  if (mark && !m_.platform.ptt.inhibited()) {
    set(true, *mark, "Transmitter inhibited (" + *mark + "): unkeyed and muted, the schedule goes on.");
  } else if (!mark && m_.platform.ptt.inhibited()) {
    set(false, "", "Transmitter released: keying goes on.");
  }
}

}  // namespace cw
