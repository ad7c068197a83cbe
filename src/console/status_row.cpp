// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/status_row.h"

#include "station/qso.h"
#include "station/run_mode.h"
#include "station/station_id.h"

namespace cw {

namespace {

// How long a look at the ID file holds for the status row.
const Periods kIdLookEvery = periodsOfSeconds(5);

constexpr const char* kNoId = "No station ID: menu B writes one";

}  // namespace

bool IdOnFile::has(const Station& st) {
  if (!st.run.idText.empty()) return true;
  // The run mode's loader has looked already.
  if (st.records.transcribing) return false;
  const Periods now = st.platform.ports.clock.now();
  if (!known_ || now >= at_ + kIdLookEvery) {
    std::string text;
    usable_ = readStationIdFile(st.platform.ports.files, text) == IdLoad::Held;
    known_ = true;
    at_ = now;
  }
  return usable_;
}

std::string statusRowText(const Station& st, std::string_view machine, bool hasId) {
  std::string text;
  // Only the run mode transcribes what it prints: its transmissions.
  if (st.records.transcribing) {
    const StationSettings& s = st.settings;
    const StationRunState& r = st.run;
    const QsoGroup& next = r.qsoToggle == 0 ? kQsoGroupB : kQsoGroupC;
    const int toId = s.idInterval - r.idCount;
    const int toQso = s.qsoThreshold - r.burstCount;
    const std::string qso = next.header + std::string(" in ") + std::to_string(toQso < 0 ? 0 : toQso);
    const WaitingEscape escape = st.records.transmitting ? waitingEscape(st.platform.keys.keyStream) : WaitingEscape::None;
    if (escape == WaitingEscape::EndsRunMode) {
      text = "Escape typed: the run mode ends after this transmission | ";
    } else if (escape == WaitingEscape::Dropped) {
      text = "Escape during a transmission is dropped: press it again after it | ";
    } else if (!hasId) {
      text = std::string(kNoId) + "  " + qso + " | ";
    } else {
      // Past the interval the ID waits for the QSO that sets its count back.
      const std::string id = toId < 0 ? "ID after the QSO" : "ID in " + std::to_string(toId);
      text = id + "  " + qso + "  " + std::to_string(s.toneHz) + " Hz  PC Timing " + std::to_string(s.pcTiming) + " | ";
    }
  } else {
    text = hasId ? "Menu | " : std::string("Menu | ") + kNoId + " | ";
  }
  text += machine;
  if (text.size() > 79) text.resize(79);
  return text;
}

}  // namespace cw
