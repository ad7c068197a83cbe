// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's facts, gathered once a step from the station and the machine
// it runs on: what the status row, the service's status line, the web page,
// its JSON and its metrics each render, and nothing else. What the station
// sends, its counts and its log's records are taken as they are heard, at the
// moments the screen shows them and the log stamps them; the schedule runs
// ahead of that.
#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <string>

#include "station/air_kind.h"
#include "station/records.h"
#include "station/run_mode.h"

namespace cw {

// The transmitter's PTT as its port last confirmed it: no PTT line at all (VOX
// or a transmitter always keyed), a port that could not be opened, or a port.
enum class PttFact : std::uint8_t { None, NoPort, Unkeyed, Keyed, Failed };

struct PttWords {
  const char* name;  // the page's and the JSON's: "none", "no port", "unkeyed", "keyed", "failed"
  const char* row;   // the status row's and the service line's; "" for no PTT line
};
const PttWords& wordsOf(PttFact ptt);
// The word of the control operator's switch, where the PTT's would stand.
inline constexpr const char* kInhibitedName = "inhibited";
inline constexpr const char* kInhibitedRow = "INHIBITED";

// What the machine tells of itself: read in one place, as it stands.
struct MachineFacts {
  PttFact ptt = PttFact::None;
  bool inhibited = false;     // the control operator's switch: unkeyed and muted
  bool soundUp = false;       // a sound device is open and takes the schedule
  std::string device;         // the output in use, as its sound system names it
  double secondsKeyed = 0;
  std::uint64_t pttFailures = 0;
  std::uint64_t underflows = 0;
};

// A record of the log as it was heard, stamped as the log stamps it.
struct HeardRecord {
  std::time_t at = 0;
  LogRecord record;
};

struct StationFacts {
  // What is on the air, and since when (Unix time it was first heard).
  AirKind onAir = AirKind::Idle;
  double onAirSince = 0;
  bool runMode = false;                 // the run loop runs (its prompt is on the screen)
  Cadence cadence;                      // in the run mode
  std::optional<double> secondsToId;    // about how long to the next ID, from the bursts' pace heard so far
  WaitingEscape escape = WaitingEscape::None;  // an Escape typed during a transmission, as the run loop will take it
  bool hasId = true;                    // the station has an ID to key
  int toneHz = 0;
  int pcTiming = 0;

  MachineFacts machine;
  std::string inhibitedBy;              // who threw the switch and when, while inhibited
  double silentSince = 0;               // while no sound device: since when
  double pttFailedSince = 0;            // while the PTT failed: since when
  std::uint64_t soundLosses = 0;        // a device lost, not one missing at the start
  bool logFailed = false;
  std::string stopped;                  // why the station stopped; "" while it runs

  // Transmissions heard since the start, by kind, and when the last one was.
  std::array<std::uint64_t, kAirKindCount> sent{};
  std::array<std::time_t, kAirKindCount> lastSentAt{};
  // The last ones heard, oldest first.
  std::deque<HeardRecord> transmissions;
  std::deque<HeardRecord> notices;
};

inline std::uint64_t sentOf(const StationFacts& f, AirKind k) { return f.sent[static_cast<std::size_t>(k)]; }
inline std::time_t lastSentAtOf(const StationFacts& f, AirKind k) { return f.lastSentAt[static_cast<std::size_t>(k)]; }

}  // namespace cw
