// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gathers the station's facts once a step. What the station sends, its counts
// and its log's records are stamped with their moment of the schedule as they
// change (the moment the screen shows what is printed then) and taken into the
// facts once the output has reached it; the machine's part is handed in as it
// stands.
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <variant>

#include "platform/clock/sound_period.h"
#include "station/station.h"
#include "station/station_facts.h"

namespace cw {

// The Unix time now, in seconds.
double unixSecondsNow();

class FactsKeeper {
 public:
  // `unixNow` stamps the moments things are heard at.
  explicit FactsKeeper(Station& st, std::function<double()> unixNow = unixSecondsNow);
  FactsKeeper(const FactsKeeper&) = delete;
  FactsKeeper& operator=(const FactsKeeper&) = delete;

  // A record of the log, stamped `at` as the log stamps it: in the facts once heard.
  void record(const LogRecord& r, std::time_t at);
  // Each record as it is heard.
  std::function<void(const HeardRecord&)> onHeard;

  // What the station's owner tells of the machine and the switch.
  struct Outside {
    MachineFacts machine;
    std::string inhibitedBy;
    bool logFailed = false;
  };
  // Once a step.
  void gather(const Outside& outside);
  // The station stopped (why): everything still to be heard is taken in.
  void stop(const std::string& why);
  const StationFacts& facts() const { return facts_; }

  // The ID file is looked at for hasId (the status row says when there is
  // none); off, hasId stays true.
  bool lookAtIdFile = false;

 private:
  // What the station sends, as of one moment of the schedule.
  struct Sent {
    AirKind kind = AirKind::Idle;
    bool runMode = false;
    std::int16_t idCount = 0, burstCount = 0, qsoToggle = 0;
    bool operator==(const Sent&) const = default;
  };
  struct Change {
    Periods at = 0;
    std::variant<Sent, HeardRecord> what;
  };
  void push(Change c);
  void take(const Change& c, Periods heard);
  bool hasId();

  Station& st_;
  std::function<double()> unixNow_;
  std::deque<Change> later_;  // not yet heard, in time order
  Sent last_;                 // as last stamped
  bool stamped_ = false;
  Sent heard_;                // as heard, since `heardAt_`
  Periods heardAt_ = 0;
  bool started_ = false;
  bool idSentAtCount_ = false;  // the ID of the heard idCount has been heard
  StationFacts facts_;
  bool looked_ = false;       // at the machine
  bool soundWas_ = false;
  // The bursts' pace: bursts heard in so much band noise.
  std::uint64_t burstsHeard_ = 0;
  Periods noiseHeard_ = 0;
  // The ID file's last look.
  bool idKnown_ = false, idUsable_ = false;
  Periods idAt_ = 0;
};

}  // namespace cw
