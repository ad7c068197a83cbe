// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the station tells the web service, and what the service hands back:
// plain records, so that the service knows nothing of the station's own types.
// The station's flow publishes the facts and posts the events; the service's
// threads only read them, and give back the control operator's requests,
// which the flow takes at its step boundaries.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cw {

// A transmission or a notice as the log has it: its time (local, with its UTC
// offset), its kind (ID, QSO13, QSO20, NOTICE), its text in UTF-8.
struct WebRecord {
  std::string time;
  std::string kind;
  std::string text;
  bool cut = false;
};

struct StationFacts {
  std::string version;
  bool beacon = false;         // a beacon, or the interactive program
  std::string state;           // "start-up", "menu", "run mode"
  std::string ptt;             // "keyed", "unkeyed", "inhibited", "failed", "none" (no PTT port)
  bool inhibited = false;      // the control operator's switch: unkeyed and muted
  std::string inhibitedBy;     // who threw it and when, as the station keeps it
  std::string device;          // the sound device as the status row names it
  bool soundUp = false;        // a device is open and takes the schedule
  std::optional<double> secondsToId;  // about how long to the next ID, once the pace is known
  int burstsToId = -1;         // in the run mode; -1 outside it
  std::string nextQso;         // the next QSO's group ("13 WPM QSO"); "" outside the run mode
  int burstsToQso = -1;
  int toneHz = 0;
  int pcTiming = 0;
  double startedAt = 0;        // Unix time of the start
  std::string started;         // the same as the log writes times
  std::vector<WebRecord> transmissions;  // the last ones, oldest first
  std::vector<WebRecord> notices;        // the last machine notices, oldest first

  // Counters since the start, for the metrics.
  std::map<std::string, std::uint64_t> transmissionsByKind;
  double secondsKeyed = 0;
  std::uint64_t soundLosses = 0;
  std::uint64_t underflows = 0;
  std::uint64_t pttFailures = 0;
  bool logFailed = false;      // the log stopped taking records
};

// An event for the listeners of /events: a log record (its JSON object, as the
// log's JSON format writes it) or text the screen echoed (UTF-8, "\n" for a
// line end), posted as it is heard.
struct WebEvent {
  enum class Kind { Record, Echo } kind = Kind::Echo;
  std::string data;
};

// The control operator's switch, asked for by a client with the token.
struct ControlRequest {
  enum class Action { Inhibit, Release } action = Action::Inhibit;
  std::string client;  // the client's address, as the server saw it
  std::uint64_t number = 0;  // the service's own, for its answer
};

}  // namespace cw
