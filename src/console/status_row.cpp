// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/status_row.h"

#include "station/qso.h"

namespace cw {

std::string statusRowText(const Station& st, std::string_view machine) {
  std::string text;
  // Only the run mode transcribes what it prints: its transmissions.
  if (st.io.transcribing) {
    const StationSettings& s = st.settings;
    const StationRunState& r = st.run;
    const QsoGroup& next = r.qsoToggle == 0 ? kQsoGroupB : kQsoGroupC;
    const int toId = s.idInterval - r.idCount;
    const int toQso = s.qsoThreshold - r.burstCount;
    // Past the interval the ID waits for the QSO that sets its count back.
    const std::string id = toId < 0 ? "ID after the QSO" : "ID in " + std::to_string(toId);
    text = id + "  " + next.header + " in " + std::to_string(toQso < 0 ? 0 : toQso) + "  " +
           std::to_string(s.toneHz) + " Hz  PC Timing " + std::to_string(s.pcTiming) + " | ";
  } else {
    text = "Menu | ";
  }
  text += machine;
  if (text.size() > 79) text.resize(79);
  return text;
}

}  // namespace cw
