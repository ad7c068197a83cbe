// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/qso.h"

#include <optional>

#include "keyer/keyer.h"
#include "station/id_rule.h"
#include "station/on_air.h"
#include "station/qso_file.h"
#include "station/random.h"

namespace cw {

// Keys one practice QSO: the groups alternate by qsoToggle, a random pick names the file, and the
// file's line follows the slow header. An empty line leads to a new header from the other group. A
// keyed line, an unreadable file, the ID rule or too many empty picks end it.
std::int16_t pickQsoFile(std::uint32_t& state) {
  for (;;) {
    reseedRandom(state, 5);
    // Rounding gives 0 to 5: a draw of 0.05 makes 0.25, so 0, and is drawn again. 5 needs a draw
    // of about 0.9 up, half the span each of 1 to 4 has.
    const std::int16_t pick = roundTimes(nextRandom(state), 5);
    if (pick >= 1 && pick <= 5) return pick;
  }
}

const QsoGroup* qsoGroupOf(AirKind kind) {
  if (kind == kQsoGroupB.kind) return &kQsoGroupB;
  if (kind == kQsoGroupC.kind) return &kQsoGroupC;
  return nullptr;
}

std::string qsoFileName(const QsoGroup& group, std::int16_t pick) {
  return group.filePrefix + std::to_string(pick);
}

namespace {

void keyQsoText(Station& st, const std::string& name, const std::string& text, TransmissionScope& transmission) {
  Platform& p = st.platform;
  playSound(p, silenceHz, kQsoTextPauseTicks);
  printText(p, timeText(p), true);
  transmission.gatherText(true);
  const std::size_t keyed = keyTextWithinIdRule(st, text, st.settings.speedCurrent);
  // Gathering stops before the closing stamp, so neither time stamp gets into the log's text.
  transmission.gatherText(false);
  printText(p, "  -  ", false);
  printText(p, timeText(p), true);
  transmission.done(keyed < text.size());
  if (keyed < text.size()) postNotice(p.ports.notices, cutByIdRule(st.idRule, name + "'s line", keyed, text.size()));
  printText(p, "", true);
}

}  // namespace

void startQso(Station& st) {
  Platform& p = st.platform;
  // On the air from the first header, after the pause before it, to the end.
  std::optional<OnAir> air;
  for (int emptyPicks = 0; emptyPicks < kEmptyPicksLimit;) {
    // Picked again after an empty line: the next header too must leave the ID its time.
    if (!announcementFits(st)) {
      postNotice(p.ports.notices, "The QSO ends before another header: the ID is due (at most " + st.idRule.said +
                                      " from one ID to the next, --id-limit).");
      break;
    }
    const std::int16_t pick = pickQsoFile(st.randomState);
    const QsoGroup& group = nextQsoGroup(st.run);
    playSound(p, silenceHz, kQsoPauseTicks);
    // Set once and held across further headers, so a keyed PTT stays on through their pauses.
    if (!air) air.emplace(st, PttScope::Transmissions);
    TransmissionScope transmission(st, group.kind);
    keyText(st, group.header(), st.settings.speedSlow);
    printText(p, "", true);
    st.settings.speedCurrent = st.settings.*group.speed;
    const std::string name = qsoFileName(group, pick);
    // Flipped before the file is read: after an empty 1B- file the next header is group C's.
    st.run.qsoToggle = st.run.qsoToggle == 0 ? 1 : 0;
    const auto text = readFileInSteps(p, name, readQsoLine);
    stepBoundary(p);
    // Without done() here the scope's destructor would log a header-only transmission as cut.
    if (!text || text->empty()) transmission.done();
    if (!text) {
      logNotice(p, name + " is missing, unreadable or empty: the QSO keys its header only");
      break;
    }
    if (text->empty()) {
      ++emptyPicks;
      continue;
    }
    keyQsoText(st, name, *text, transmission);
    break;
  }
  st.run.idCount = 0;
  st.run.burstCount = 0;
}

}  // namespace cw
