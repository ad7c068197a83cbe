#pragma once
// What a recording says of itself: its tags, from the options and the station.
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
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

// What is known of a recording when its file is opened.
struct RecordingFacts {
  std::string id;                  // the station ID in code page 437; "" when not known then
  bool keyingFixed = false;        // the tone and PC Timing of the options hold for the whole run
  std::optional<double> stationSeconds;  // an offline render's station time
  std::optional<TransmissionCounts> counts;
  std::time_t start = 0;           // the local date of the recording comes from it
};

// The recording of o.recordPath: how it sounds, its encoding and its tags.
RecordingSettings recordingSettings(const Options& o, const RecordingFacts& facts);

}  // namespace cw
