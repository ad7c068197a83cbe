#include "console/unattended.h"

#include <cstdio>
#include <optional>

#include "console/activities.h"
#include "console/offline.h"
#include "console/options.h"
#include "console/top_level.h"
#include "console/transcript.h"
#include "platform/audio_device.h"
#include "platform/disk_files.h"
#include "platform/null_terminal.h"
#include "platform/signals.h"
#include "platform/sim.h"
#include "platform/sound_recorder.h"
#include "station/station_id.h"

namespace cw {

BeaconId readBeaconId(FileStore& files) {
  // The loader works on a station; a throwaway one on the simulated machine
  // reads the file by the very same rules without opening any device.
  SimClock clock;
  SimTerminal terminal(clock);
  Platform io(clock, terminal, files);
  Station probe(io);
  const IdLoad outcome = loadStationId(probe);
  const std::string how = "; a beacon must identify: write one with menu B of the interactive program "
                          "(cwstation without --unattended, started in this directory)";
  if (outcome == IdLoad::Editor) return {{}, std::string(kStationIdFile) + " holds an empty station ID" + how};
  if (outcome == IdLoad::Failed || probe.run.idText.empty()) {
    return {{}, std::string("no station ID: ") + kStationIdFile + " is missing, unreadable or empty" + how};
  }
  return {probe.run.idText, {}};
}

int runUnattended(Station& st, const std::string& id) {
  st.run.idText = id;
  try {
    startUpSequence(st);
    startRunMode(st);
  } catch (const Abandon&) {
    // With no keyboard no hot key is ever pressed: this is a signal asking to stop.
  }
  exitProgram(st);
  return 0;
}

int unattendedMain(const Options& o) {
  DiskFiles files;
  const BeaconId id = readBeaconId(files);
  if (!id.problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", id.problem.c_str());
    return 1;
  }
  Transcript transcript;
  transcript.out = stdout;
  if (!o.logPath.empty()) {
    const std::string problem = openTranscriptLog(transcript, o.logPath);
    if (!problem.empty()) {
      std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
      return 2;
    }
  }
  SignalPipe signals;
  if (o.offlineSeconds > 0) return offlineMain(o, files, id.text, transcript, signals);

  std::optional<SoundRecorder> recorder;
  if (!o.recordPath.empty()) recorder.emplace(o.recordPath, o.audio.rate, o.audio.edgeMs, o.audio.gain);
  NullTerminal terminal(signals, true);
  AudioDevice device(o.audio, terminal.wakeFds());
  Platform io{device, terminal, files};
  io.outputs.push_back(&device);
  if (recorder) io.outputs.push_back(&*recorder);
  io.transcriptLine = transcriptSink(transcript, terminal);
  Station st{io};
  const int status = runUnattended(st, id.text);
  if (recorder && recorder->failed()) {
    std::fprintf(stderr, "cwstation: the recording %s stopped early: the file could not be written\n",
                 o.recordPath.c_str());
    return 1;
  }
  return status;
}

}  // namespace cw
