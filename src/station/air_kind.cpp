// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/air_kind.h"

#include <iterator>

namespace cw {

namespace {

// One constant table names each kind, and the lookups go both ways: namesOf indexes it by the
// kind's value, transmissionNamed searches it by log name.
constexpr AirKindNames kKinds[] = {
    {AirKind::Idle, "IDLE", "nothing", false},
    {AirKind::StartUp, "STARTUP", "start-up signature", false},
    {AirKind::Noise, "NOISE", "band noise", false},
    {AirKind::Id, "ID", "ID", true},
    {AirKind::Qso13, "QSO13", "13 WPM QSO", true},
    {AirKind::Qso20, "QSO20", "20 WPM QSO", true},
    {AirKind::SpeedTest, "SPEEDTEST", "speed test", false},
};

constexpr bool inOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (kKinds[i].kind != static_cast<AirKind>(i)) return false;
  }
  return true;
}
// Noise has the value 2, so row 2 must be Noise's. A row swapped, added or dropped stops the build
// instead of yielding wrong names.
static_assert(inOrder() && std::size(kKinds) == kAirKindCount, "namesOf looks a kind up by its value");

}  // namespace

std::span<const AirKindNames> airKinds() { return kKinds; }

const AirKindNames& namesOf(AirKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

std::optional<AirKind> transmissionNamed(std::string_view logName) {
  for (const auto& k : kKinds) {
    // The flag is tested too, so "NOISE" finds nothing although the table holds it.
    if (k.transmission && logName == k.logName) return k.kind;
  }
  return std::nullopt;
}

}  // namespace cw
