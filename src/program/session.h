// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every way of running a station wires alike around it: the log opened
// from the options, the transmissions counted for the recording's tags, the
// recording, the log's records with their start and stop, and what is said
// once the run is over.
#include <functional>
#include <optional>
#include <string>

#include "platform/notices.h"
#include "station/station.h"
#include "platform/sound/sound_recorder.h"
#include "program/options.h"
#include "program/recording_tags.h"
#include "program/station_log.h"

namespace cw {

struct Session {
  explicit Session(const Options& o) : options(o) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // "" when there is no log to open or it opened, else why not (the program
  // then ends with status 2 before anything starts).
  std::string openLog();
  // Opens the recording of --record, if any, tagged with `facts`; its counts
  // are this session's. Throws std::runtime_error for a file it cannot write.
  void openRecording(RecordingFacts facts);
  SoundRecorder* recording() { return recorder ? &*recorder : nullptr; }
  // Every record counted for the tags, and written to the log when one is open.
  std::function<void(const LogRecord&)> records(Notices& notices);
  // The log's START record, when a log is open.
  void start(Station& st, const std::string& how);
  // The end of the run: status 1 when the recording stopped early, the log's
  // STOP record with `why`. Returns the exit status.
  int stop(Station& st, const std::string& why, int status);
  // Says on standard error what went wrong with the recording and the log,
  // once the terminal is restored and the text stays readable.
  void sayAfter() const;

  const Options& options;
  StationLog log;
  TransmissionCounts counts;  // outlives the recording, whose tags may tell it at the close
  std::optional<SoundRecorder> recorder;
};

}  // namespace cw
