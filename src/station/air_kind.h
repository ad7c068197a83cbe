// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the station sends, one kind at a time: each kind with the name its log
// records carry and the name people read. Only the IDs and the QSOs are
// transmissions of the log; the others fill the air around them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace cw {

enum class AirKind : std::uint8_t { Idle, StartUp, Noise, Id, Qso13, Qso20, SpeedTest };
inline constexpr std::size_t kAirKindCount = 7;

struct AirKindNames {
  AirKind kind;
  const char* logName;  // a transmission's record kind; else the name in the page's facts
  const char* label;    // for people
  bool transmission;    // an ID or a QSO: one record of the log each
};

// Every kind, in the order of the enumeration.
std::span<const AirKindNames> airKinds();
const AirKindNames& namesOf(AirKind kind);
inline const char* logNameOf(AirKind kind) { return namesOf(kind).logName; }
inline const char* labelOf(AirKind kind) { return namesOf(kind).label; }
inline bool isTransmission(AirKind kind) { return namesOf(kind).transmission; }
// The transmission whose records carry `logName`, or none (an event: START, NOTICE...).
std::optional<AirKind> transmissionNamed(std::string_view logName);

}  // namespace cw
