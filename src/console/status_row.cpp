// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/status_row.h"

namespace cw {

namespace {

// Shared by the run mode's text and the menu's, so both give the same advice.
constexpr const char* kNoId = "No station ID: menu B writes one";

// What the run mode sends now and next.
std::string cadenceText(const StationFacts& f) {
  std::string text;
  // Two blanks go before each part but the first, so the order of the calls below is the order on
  // the row.
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "  ") + part; };
  if (isTransmission(f.onAir)) add(std::string(labelOf(f.onAir)) + " on the air");
  if (!f.hasId) {
    add(kNoId);
  } else if (f.onAir != AirKind::Id) {
    // Past the interval the ID waits for the QSO that sets its count back.
    add(f.cadence.burstsToId ? "ID in " + std::to_string(*f.cadence.burstsToId) : std::string("ID after the QSO"));
  }
  // Independent of the ID: a station without one still shows its next QSO.
  if (f.cadence.nextQso) add(f.cadence.nextQso->header() + std::string(" in ") + std::to_string(f.cadence.burstsToQso));
  return text;
}

}  // namespace

std::string statusRowText(const StationFacts& f) {
  // An inhibited transmitter hides the PTT state. The PTT's words may be empty, and then the
  // separator is left out as well.
  const std::string lead = f.machine.inhibited ? kInhibitedRow : wordsOf(f.machine.ptt).row;
  std::string station, detail;
  if (f.runMode) {
    if (f.escape == WaitingEscape::EndsRunMode) {
      station = "Escape typed: the run mode ends after this transmission";
    } else if (f.escape == WaitingEscape::Dropped) {
      // While an Escape waits, detail stays empty, so the row has no tone or PC Timing.
      station = "Escape during a transmission is dropped: press it again after it";
    } else {
      station = cadenceText(f);
      if (f.hasId) detail = std::to_string(f.toneHz) + " Hz  PC Timing " + std::to_string(f.pcTiming);
    }
  } else {
    station = f.onAir == AirKind::Idle ? std::string("Menu") : std::string(labelOf(f.onAir)) + " on the air";
    if (!f.hasId) station += std::string(" | ") + kNoId;
  }
  const std::string sound = f.machine.soundUp ? "sound: " + f.machine.device : "no sound";
  const std::string front = lead.empty() ? "" : lead + " | ";
  const std::string back = " | " + sound;
  // The 2 stands for the blanks before detail, which is shown whole or not at all. With no lead,
  // "700 Hz  PC Timing 500" (21) and " | no sound" (11) leave the station's part 79 - 2 - 21 - 11
  // = 45 columns.
  if (front.size() + station.size() + 2 + detail.size() + back.size() <= kStatusRowColumns && !detail.empty()) {
    return front + station + "  " + detail + back;
  }
  std::string text = front + station + back;
  // Without a device that says so, the station's part gives way.
  if (text.size() > kStatusRowColumns && !f.machine.soundUp && front.size() + back.size() < kStatusRowColumns) {
    // The strict test above keeps this subtraction from wrapping below zero. With no lead, " | no
    // sound" takes 11 columns and the station's part is cut to 68.
    station.resize(kStatusRowColumns - front.size() - back.size());
    text = front + station + back;
  }
  // The device name stands last, so cutting the end shortens it first.
  if (text.size() > kStatusRowColumns) text.resize(kStatusRowColumns);
  return text;
}

}  // namespace cw
