// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a recording says of itself: its tags, from the options and the station.
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "station/records.h"
#include "platform/sound/sound_recorder.h"

namespace cw {

struct Options;

// The transmissions a recording holds, cut ones included.
struct TransmissionCounts {
  int ids = 0;
  int qsos = 0;
};
// Counts the transmissions among the log records handed to it.
void countTransmission(TransmissionCounts& counts, const LogRecord& record);
// The station's log sink: counts into `counts`, then hands each record to
// `next` (the log), when there is one.
std::function<void(const LogRecord&)> countingSink(TransmissionCounts& counts,
                                                   std::function<void(const LogRecord&)> next);

// What is known of a recording when its file is opened.
struct RecordingFacts {
  std::string id;                  // the station ID in code page 437; "" when not known then
  bool keyingFixed = false;        // the tone and PC Timing of the options hold for the whole run
  std::optional<double> stationSeconds;  // an offline render's station time
  std::optional<TransmissionCounts> countsAhead;  // an offline render's, counted before it
  // The run's own count, whole when the file closes (for the types whose tags
  // are written then); it must outlive the recording.
  const TransmissionCounts* counting = nullptr;
  std::time_t start = 0;           // the local date of the recording comes from it
};

// The recording of o.recordPath: how it sounds, its encoding and its tags.
RecordingSettings recordingSettings(const Options& o, const RecordingFacts& facts);

}  // namespace cw
