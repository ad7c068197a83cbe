// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the station tells the web service, and what the service hands back:
// plain records of texts and numbers, so that the service knows nothing of
// the station's own kinds and words. The station's flow publishes the facts
// and posts the events; the service's threads only read them, and give back
// the control operator's requests, which the flow takes at its step
// boundaries.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cw {

// A transmission or a notice as the log has it: its time (local, with its UTC
// offset), its kind as the log names it, its text in UTF-8.
struct WebRecord {
  std::string time;
  std::string kind;
  std::string text;
  bool cut = false;
};

// A row of the page's table: its label, the id the page's script finds it by,
// its text.
struct PageRow {
  std::string label;
  std::string id;
  std::string text;
};

// One family of the metrics, in Prometheus' terms, with its samples.
struct Metric {
  struct Sample {
    std::vector<std::pair<std::string, std::string>> labels;
    double value = 0;
  };
  std::string name;
  std::string type;  // "counter", "gauge"
  std::string help;
  std::vector<Sample> samples;
};

// The live stream, when the station sends one (--listen, --icecast).
struct StreamFacts {
  bool listen = false;         // /listen serves it
  unsigned listeners = 0;      // of /listen now,
  unsigned listenersMax = 0;   // at most at once
  std::uint64_t listenersJoined = 0, listenersRefused = 0, listenersDropped = 0;
  std::uint64_t bytesEncoded = 0;  // the stream's bytes since the start
  std::uint64_t bytesListened = 0; // sent to the listeners of /listen, added up
  std::string icecast;         // the Icecast server's URL; "" for none
  bool icecastUp = false;      // the server takes the stream now
  std::uint64_t icecastLosses = 0;
  std::string title;           // what is on the air, as the stream's title says it
  double lagSeconds = 0;       // the stream behind what the station's output has played
};

struct WebFacts {
  std::string version;
  bool beacon = false;         // a beacon, or the interactive program
  std::string state;           // as the station names it ("run mode")
  std::string ptt;             // the transmitter's state as the station names it
  bool inhibited = false;      // the control operator's switch: unkeyed and muted
  std::string inhibitedBy;     // who threw it and when, as the station keeps it
  std::string device;          // the sound device in use
  bool soundUp = false;        // a device is open and takes the schedule
  std::optional<double> secondsToId;  // about how long to the next ID, once the pace is known
  int burstsToId = -1;         // none: -1
  std::string nextQso;         // the next QSO's group; "" outside the run mode
  int burstsToQso = -1;
  std::string onAirKind;       // what is on the air, as the log names it
  std::string onAirLabel;      // the same for people
  std::string onAirSince;      // the time it was first heard, as the log writes times
  // The station's health: one line, and its tone (a class of the page's
  // style); `problem` says why machines should call it unhealthy, "" when not.
  std::string headline;
  std::string tone;
  std::string problem;
  std::vector<PageRow> rows;   // the page's facts, in the order shown
  int toneHz = 0;
  int pcTiming = 0;
  double startedAt = 0;        // Unix time of the start
  std::string started;         // the same as the log writes times
  std::vector<WebRecord> transmissions;  // the last ones, oldest first
  std::vector<WebRecord> notices;        // the last machine notices, oldest first
  std::vector<Metric> metrics;
  StreamFacts stream;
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
