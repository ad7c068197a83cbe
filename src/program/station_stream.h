// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's live stream (--listen, --icecast): one encoder fed as an
// output after the muting, the page's listeners and the Icecast server as
// its takers, each on threads of their own. The flow hands over what it
// schedules and, at its step boundaries (a registration of the loop), what its
// output has played, the title of what is on the air, and takes what the
// Icecast source has to say.
#include <memory>
#include <optional>
#include <string>

#include "platform/stream/icecast_source.h"
#include "platform/stream/stream_encoder.h"
#include "platform/stream/stream_fanout.h"
#include "platform/sound/renderer.h"
#include "platform/web/web_facts.h"
#include "station/station_facts.h"
#include "program/options.h"

namespace cw {


// Reads --icecast-password-file into the options: "" or why not.
std::string readIcecastPassword(Options& o);

struct StationStream {
  explicit StationStream(const Options& o);
  StationStream(const StationStream&) = delete;
  StationStream& operator=(const StationStream&) = delete;

  StreamFanout* listeners() { return fanout ? &*fanout : nullptr; }
  // The encoder, rendering as the device does; the output to add after the muting.
  SoundOutput& startEncoder(const RenderSettings& render);
  // At a step boundary: what the output has played (final for the stream),
  // the title of what is on the air as heard; the notices of the Icecast source.
  void step(Periods heard, const StationFacts& f, const std::string& idText, Notices& notices);
  // The stream's part of the page's facts.
  void facts(WebFacts& f) const;

  std::optional<StreamFanout> fanout;        // --listen
  std::unique_ptr<IcecastSource> icecast;    // --icecast
  std::string icecastUrl;
  std::unique_ptr<StreamEncoder> encoder;    // made with the machine: its device's tone
  std::string title;                         // the last one handed over
};

// The stream that the options ask for, or none.
void openStream(std::optional<StationStream>& stream, const Options& o);

// What is on the air, as the stream's title says it.
std::string streamTitleOf(const StationFacts& f, const std::string& idText);

}  // namespace cw
