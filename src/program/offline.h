// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beacon on the simulated clock: practice-audio files rendered as fast as the
// machine can, with exactly the sound and transcript of a real-time run.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/time_of_day.h"
#include "platform/sound/sound_output.h"
#include "station/station.h"

namespace cw {

// Station time given in seconds ("3600", "90.5"): more than 0 and at most a year;
// nothing for any other text.
std::optional<double> parseStationSeconds(std::string_view text);
// The schedule time that `seconds` of station time reach, to the nearest period.
Periods stationPeriods(double seconds);

// "" when a recording of `limit` fits its file type (recordingSampleLimit), else
// one line saying why not: a run refused here would otherwise stop its recording
// short and end with status 1.
std::string recordingLimitProblem(const std::string& path, Periods limit, std::uint32_t rate);


struct Session;
struct Transcript;
class FileStore;
class SignalPipe;
// The offline beacon on the machine: the recording of --record, the
// transcript, the log (the session's), the progress line on a terminal.
// Returns the exit status.
int offlineMain(Session& session, FileStore& files, const std::string& id, Transcript& transcript,
                SignalPipe& signals);


// Shows on a terminal how much of the station time is done, rewriting one line
// at each whole percent; the sounds handed over mark the time reached.
class ProgressLine final : public SoundOutput {
 public:
  ProgressLine(std::FILE* out, Periods total) : out_(out), total_(total) {}
  void play(const ScheduledSound& sound) override;
  void cut(Periods) override {}
  void finish(Periods at) override;

 private:
  void show(Periods at);
  std::FILE* out_;
  Periods total_;
  int shownPercent_ = -1;
};

}  // namespace cw
