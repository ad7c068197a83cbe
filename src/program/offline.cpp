// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/offline.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <ctime>

#include "console/top_level.h"
#include "console/unattended.h"
#include "platform/clock/virtual_clock.h"
#include "platform/process/say_error.h"
#include "platform/process/signals.h"
#include "platform/sound/sound_recorder.h"
#include "platform/terminal/null_terminal.h"
#include "program/machine.h"
#include "program/options.h"
#include "program/recording_tags.h"
#include "program/session.h"
#include "program/station_build.h"
#include "program/errors.h"
#include "program/station_log.h"
#include "program/transcript.h"

namespace cw {

std::optional<double> parseStationSeconds(std::string_view text) {
  for (char c : text) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  double s = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(s > 0 && s <= 366.0 * 24 * 3600)) return std::nullopt;
  return s;
}

Periods stationPeriods(double seconds) { return periodsOfSeconds(seconds); }

std::string recordingLimitProblem(const std::string& path, Periods limit, std::uint32_t rate) {
  const auto type = recordingTypeOf(path);
  if (!type) return {};
  const std::uint64_t maxSamples = recordingSampleLimit(*type);
  if (sampleAt(limit, rate) <= maxSamples) return {};
  // Only WAV has a limit a year of station time can reach.
  const auto maxSeconds = static_cast<std::int64_t>(static_cast<double>(maxSamples) / rate);
  return "a WAV recording holds at most " + durationText(maxSeconds) + " at " + std::to_string(rate) +
         " Hz; record longer runs to .flac or .ogg";
}

void ProgressLine::show(Periods at) {
  if (total_ == 0) return;
  const Periods done = at < total_ ? at : total_;
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  const auto doneSeconds = static_cast<std::int64_t>(std::floor(double(done) * kPeriodSeconds));
  const auto totalSeconds = static_cast<std::int64_t>(std::llround(double(total_) * kPeriodSeconds));
  std::fprintf(out_, "\rcwstation: station time %s of %s (%d%%)", durationText(doneSeconds).c_str(),
               durationText(totalSeconds).c_str(), percent);
  std::fflush(out_);
}

void ProgressLine::play(const ScheduledSound& sound) { show(sound.start); }

void ProgressLine::finish(Periods at) {
  show(at);
  std::fputc('\n', out_);
  std::fflush(out_);
}

namespace {

// The transmissions a render will hold: the same station time run once before,
// without sound or output (a few milliseconds an hour), so that the tags of a
// type that takes them only before the first sample can tell them.
TransmissionCounts countTransmissions(const Options& o, FileStore& files, const std::string& id,
                                      SignalPipe& signals, Periods limit, std::time_t start) {
  TransmissionCounts counts;
  RenderStation render(o, files, signals, limit, start, nullptr,
                       [&counts](const LogRecord& r) { countTransmission(counts, r); });
  runOffline(render.station, id, {o.toneHz, o.pcTiming});
  return counts;
}

}  // namespace

int offlineMain(Session& session, FileStore& files, const std::string& id, Transcript& transcript,
                SignalPipe& signals) {
  const Options& o = session.options;
  // Station time starts at the time of day of the real start, so that its time
  // stamps and the log's times read as if the station had run from now.
  const Periods limit = stationPeriods(o.offlineSeconds);
  const std::time_t start = std::time(nullptr);
  if (const std::string problem = recordingLimitProblem(o.recordPath, limit, o.audio.rate); !problem.empty()) {
    sayError(problem);
    return 2;
  }
  RecordingFacts facts{id, true, o.offlineSeconds, std::nullopt, nullptr, start};
  if (recordingTagsComeFirst(*recordingTypeOf(o.recordPath))) {
    facts.countsAhead = countTransmissions(o, files, id, signals, limit, start);
  }
  session.openRecording(facts);
  SoundRecorder& recorder = *session.recorder;
  RenderStation render(o, files, signals, limit, start, &transcript, nullptr);
  VirtualClock& clock = render.clock;
  session.log.now = [&clock](double) { return clock.wallSeconds(); };
  session.log.holdUntilHeard = false;
  render.station.records.log = session.records(render.notices);
  render.platform.sound.addOutput(recorder);
  std::optional<ProgressLine> progress;
  if (::isatty(STDERR_FILENO)) {
    progress.emplace(stderr, limit);
    render.platform.sound.addOutput(*progress);
  }
  Station& st = render.station;
  session.start(st, "offline, " + durationText(std::llround(o.offlineSeconds)) + " of station time");
  const bool whole = runOffline(st, id, {o.toneHz, o.pcTiming});
  const bool outputLost = !transcript.problem.empty();
  const std::string why = outputLost ? "standard output lost"
                          : whole    ? "station time over"
                                     : stopReason(signals.quitSignal(), "stopped");
  // A signal that means nothing here ends the render as it ends any program.
  const int quit = signals.quitSignal();
  const int status = session.stop(st, why, outputLost ? 1 : !whole && endsAsItsDefault(quit) ? 128 + quit : 0);
  session.sayAfter();
  if (outputLost) {
    transcriptLost(transcript);
  } else if (!whole && !recorder.failed()) {
    sayError("stopped after " +
             durationText(static_cast<std::int64_t>(static_cast<double>(clock.now()) * kPeriodSeconds)) +
             " of station time; " + o.recordPath + " holds that much");
  }
  return status;
}

}  // namespace cw
