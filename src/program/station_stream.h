// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's live stream (--listen, --icecast): one encoder fed as an
// output after the muting, the page's listeners and the Icecast server as
// its takers, each on threads of their own. The flow hands over what it
// schedules and, at its step boundaries, what its output has played, the
// title of what is on the air, and takes what the Icecast source has to say.
#include <memory>
#include <optional>
#include <string>

#include "platform/stream/icecast_source.h"
#include "platform/stream/stream_encoder.h"
#include "platform/stream/stream_fanout.h"
#include "platform/web/station_facts.h"
#include "program/options.h"

namespace cw {

struct Machine;
struct Station;
struct Platform;

// Reads --icecast-password-file into the options: "" or why not.
std::string readIcecastPassword(Options& o);

struct StationStream {
  explicit StationStream(const Options& o);
  StationStream(const StationStream&) = delete;
  StationStream& operator=(const StationStream&) = delete;

  StreamFanout* listeners() { return fanout ? &*fanout : nullptr; }
  // The stream's part of the page's facts.
  void facts(StationFacts& f) const;

  std::optional<StreamFanout> fanout;        // --listen
  std::unique_ptr<IcecastSource> icecast;    // --icecast
  std::string icecastUrl;
  std::unique_ptr<StreamEncoder> encoder;    // made with the machine: its device's tone
  std::string title;                         // the last one handed over
  std::string onAirKind;                     // the transmission on the air (ID, QSO13, QSO20), or ""
};

// The stream that the options ask for, or none.
void openStream(std::optional<StationStream>& stream, const Options& o);

// Wires the stream into the station: an output after the muting, woken
// through the machine's waits, told at every step boundary what is heard and
// what is on the air. One place, so that it can become the loop's registrations.
void attachStream(StationStream& stream, Machine& machine, Station& st, const Options& o);

}  // namespace cw
