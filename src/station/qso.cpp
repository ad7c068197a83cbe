// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/qso.h"

#include <optional>

#include "keyer/keyer.h"
#include "station/on_air.h"
#include "station/qso_file.h"
#include "station/random.h"

namespace cw {

std::int16_t pickQsoFile(std::uint32_t& state) {
  for (;;) {
    reseedRandom(state, 5);
    const std::int16_t pick = roundTimes(nextRandom(state), 5);
    if (pick >= 1 && pick <= 5) return pick;
  }
}

std::string qsoFileName(const QsoGroup& group, std::int16_t pick) {
  return group.filePrefix + std::to_string(pick);
}

namespace {

void keyQsoText(Station& st, const std::string& text, TransmissionScope& transmission) {
  Platform& io = st.io;
  playSound(io, silenceHz, 20);
  printText(io, timeText(io), true);
  transmission.keying(true);
  keyText(st, text, st.settings.speedCurrent);
  transmission.keying(false);
  printText(io, "  -  ", false);
  printText(io, timeText(io), true);
  transmission.done();
  printText(io, "", true);
}

}  // namespace

void startQso(Station& st) {
  Platform& io = st.io;
  // On the air from the first header, after the pause before it, to the end.
  std::optional<OnAir> air;
  for (int emptyPicks = 0; emptyPicks < kEmptyPicksLimit;) {
    const std::int16_t pick = pickQsoFile(st.randomState);
    const QsoGroup& group = st.run.qsoToggle == 0 ? kQsoGroupB : kQsoGroupC;
    playSound(io, silenceHz, 15);
    if (!air) air.emplace(st, KeyingScope::Transmissions);
    TransmissionScope transmission(io, group.logKind);
    keyText(st, group.header, st.settings.speedSlow);
    printText(io, "", true);
    st.settings.speedCurrent = st.settings.*group.speed;
    const std::string name = qsoFileName(group, pick);
    st.run.qsoToggle = st.run.qsoToggle == 0 ? 1 : 0;
    const auto text = readFileInSteps(io, name, readQsoLine);
    stepBoundary(io);
    if (!text || text->empty()) transmission.done();
    if (!text) {
      logNotice(io, name + " is missing, unreadable or empty: the QSO keys its header only");
      break;
    }
    if (text->empty()) {
      ++emptyPicks;
      continue;
    }
    keyQsoText(st, *text, transmission);
    break;
  }
  st.run.idCount = 0;
  st.run.burstCount = 0;
}

}  // namespace cw
