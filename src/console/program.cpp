#include "console/program.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "console/init_dir.h"
#include "console/options.h"
#include "console/top_level.h"
#include "console/transcript.h"
#include "console/unattended.h"
#include "console/machine.h"
#include "platform/terminal/curses_terminal.h"
#include "station/station.h"

namespace cw {

namespace {

int runStation(const Options& o, Transcript& transcript) {
  // The recording first: a file that cannot be written is said on a plain terminal.
  std::optional<SoundRecorder> recorder;
  if (!o.recordPath.empty()) recorder.emplace(o.recordPath, o.audio.rate, o.audio.edgeMs, o.audio.gain);
  int status = 0;
  {
    CursesTerminal terminal;
    Machine machine(o, terminal, terminal.wakeFds(), recorder ? &*recorder : nullptr);
    if (transcript.log) machine.io.transcriptLine = transcriptSink(transcript, machine.notices);
    Station st{machine.io};
    status = runProgram(st);
  }
  // Said once the terminal is restored, where it stays readable.
  if (recorder && recorder->failed()) return recordingStopped(o.recordPath);
  return status;
}

}  // namespace

int programMain(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  auto parsed = parseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "cwstation: %s\n", problem->c_str());
    return 2;
  }
  const Options& o = std::get<Options>(parsed);
  if (o.help) {
    std::fputs(optionsHelp().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::puts("cwstation " CWSTATION_VERSION);
    return 0;
  }
  if (!o.initDir.empty()) return initMain(o.initDir);
  if (o.listDevices) {
    std::fputs(listOutputDevices().c_str(), stdout);
    return 0;
  }
  if (o.unattended) {
    try {
      return unattendedMain(o);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cwstation: %s\n", e.what());
      return 1;
    }
  }
  if (!haveTerminal()) {
    std::fputs("cwstation: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  Transcript transcript;
  if (!o.logPath.empty()) {
    const std::string problem = openTranscriptLog(transcript, o.logPath);
    if (!problem.empty()) {
      std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
      return 2;
    }
  }
  try {
    return runStation(o, transcript);
  } catch (const std::exception& e) {
    // The terminal is restored by now: everything runStation made is gone.
    std::fprintf(stderr, "cwstation: %s\n", e.what());
    return 1;
  }
}

}  // namespace cw
