// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "console/init_dir.h"
#include "console/machine.h"
#include "console/options.h"
#include "console/recording_tags.h"
#include "console/set_id.h"
#include "console/station_log.h"
#include "console/status_row.h"
#include "console/top_level.h"
#include "console/unattended.h"
#include "platform/files/disk_files.h"
#include "platform/process/signals.h"
#include "platform/sound/library_versions.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/line_input.h"
#include "platform/transmitter/hamlib_ptt.h"
#include "station/station.h"
#include "station/station_id.h"

namespace cw {

namespace {

int runStation(const Options& o, StationLog& log) {
  // The recording first: a file that cannot be written is said on a plain terminal.
  // The ID and the keying may change while it records: the tags leave them out.
  TransmissionCounts counts;  // outlives the recording, whose tags may tell it at the close
  std::optional<SoundRecorder> recorder;
  if (!o.recordPath.empty()) {
    recorder.emplace(o.recordPath, recordingSettings(o, {"", false, std::nullopt, std::nullopt, &counts, std::time(nullptr)}));
  }
  int status = 0;
  {
    CursesTerminal terminal;
    Machine machine(o, terminal, terminal.wakeFds(), recorder ? &*recorder : nullptr);
    machine.io.logRecord = countingSink(counts, log.fd >= 0 ? logSink(log, machine.notices) : nullptr);
    if (log.fd >= 0) {
      machine.io.beat = logBeat(log, machine.notices);  // SIGUSR1 reopens it at once
      logStart(machine.io, "interactive");
    }
    if (!machine.pttProblem.empty()) postNotice(machine.notices, machine.pttProblem + "; the station runs unkeyed.");
    Station st{machine.io};
    st.keyingScope = o.ptt.scope;
    if (o.statusRow) {
      machine.io.statusLine = [&st, &machine, &o, id = IdOnFile{}]() mutable {
        return statusRowText(st, machineStatus(machine, o), id.has(st));
      };
    }
    status = runProgram(st);
    if (recorder && recorder->failed()) status = 1;
    status = logStop(machine.io, log, stopReason(terminal.quitSignal(), "ended by the operator"), status);
  }
  // Said once the terminal is restored, where it stays readable.
  if (recorder && recorder->failed()) recordingStopped(o.recordPath);
  if (log.failed) std::fprintf(stderr, "cwstation: %s\n", log.problem.c_str());
  return status;
}

// Output that could not be written (a closed pipe, a full disk) is a failure
// the caller must see, however little was asked.
int stdoutStatus(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "cwstation: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int programMain(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ignoreWriteSignals();
  auto parsed = parseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "cwstation: %s\n", problem->c_str());
    return 2;
  }
  const Options& o = std::get<Options>(parsed);
  if (o.help) {
    std::fputs(optionsHelp().c_str(), stdout);
    return stdoutStatus(0);
  }
  if (o.version) {
    std::printf("cwstation %s\n%s, %s\n", CWSTATION_VERSION, soundLibraryVersions().c_str(), hamlibVersion().c_str());
    std::puts("License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
              "This is free software: you are free to change and redistribute it. There is NO WARRANTY.");
    return stdoutStatus(0);
  }
  if (!o.initDir.empty()) return stdoutStatus(initMain(o.initDir));
  // A beacon's directory may not exist before its first start: the ID written
  // first makes it.
  if (!o.dir.empty()) {
    if (const std::string problem = enterStationDir(o.dir, o.setId.has_value()); !problem.empty()) {
      std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
      return 2;
    }
  }
  if (o.setId) {
    DiskFiles files;
    return stdoutStatus(setIdMain(*o.setId, files, stdout, stderr));
  }
  if (o.listDevices) {
    std::fputs(listOutputDevices().c_str(), stdout);
    return stdoutStatus(0);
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
  StationLog log;
  if (!o.logPath.empty()) {
    const std::string problem = openStationLog(log, o.logPath, o.logFormat);
    if (!problem.empty()) {
      std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
      return 2;
    }
  }
  try {
    return runStation(o, log);
  } catch (const std::exception& e) {
    // The terminal is restored by now: everything runStation made is gone.
    std::fprintf(stderr, "cwstation: %s\n", e.what());
    return 1;
  }
}

}  // namespace cw
