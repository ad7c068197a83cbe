// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The QSO practice transmission: a file of group B or C chosen at random,
// announced slowly, its first line keyed between two time stamps.
#include <cstdint>
#include <string>

#include "station/air_kind.h"
#include "station/station.h"

namespace cw {

struct QsoGroup {
  AirKind kind;                             // its label is the header, keyed at speedSlow
  std::int16_t StationSettings::*speed;     // of the text
  const char* filePrefix;                   // the pick 1 to 5 follows it
  const char* header() const { return labelOf(kind); }
};

// The pauses of a QSO: before its header, and before its text.
inline constexpr float kQsoPauseTicks = 15;
inline constexpr float kQsoTextPauseTicks = 20;

inline constexpr QsoGroup kQsoGroupB{AirKind::Qso13, &StationSettings::speedGroupB, "1B-"};
inline constexpr QsoGroup kQsoGroupC{AirKind::Qso20, &StationSettings::speedGroupC, "1C-"};

// The group the next QSO announces, and the one after a QSO of `group`: the
// groups take turns.
inline const QsoGroup& nextQsoGroup(const StationRunState& run) { return run.qsoToggle == 0 ? kQsoGroupB : kQsoGroupC; }
inline const QsoGroup& groupAfter(const QsoGroup& group) { return &group == &kQsoGroupB ? kQsoGroupC : kQsoGroupB; }
// The group of a QSO kind; none for any other kind.
const QsoGroup* qsoGroupOf(AirKind kind);

// Picks a position 1 to 5, drawing again on anything else.
std::int16_t pickQsoFile(std::uint32_t& randomState);
std::string qsoFileName(const QsoGroup& group, std::int16_t pick);

// Picks files until one has a first line, keys it and leaves both burst
// counters at 0. A missing or unreadable file ends it after the header. Each
// header keyed is one transmission of the log, with the line keyed after it
// as its text (none after an empty or unreadable file).
void startQso(Station& st);

// Empty first lines in a row after which the QSO ends as an unreadable file
// would: with every file empty it would otherwise key headers for ever.
inline constexpr int kEmptyPicksLimit = 10;

}  // namespace cw
