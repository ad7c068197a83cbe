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
      logStart(machine.io, "interactive");
    }
    if (!machine.pttProblem.empty()) postNotice(machine.notices, machine.pttProblem + "; the station runs unkeyed.");
    Station st{machine.io};
    st.keyingScope = o.ptt.scope;
    if (o.statusRow) {
      machine.io.statusLine = [&st, &machine, &o] { return statusRowText(st, machineStatus(machine, o)); };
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

// --set-id TEXT: the text the ID editor would store, written as the editor writes it.
int setIdMain(const std::string& typed) {
  const auto text = cp437OfUtf8(typed);
  std::string problem;
  if (!text) {
    problem = "has a character that the station's code page 437 lacks";
  } else if (text->find_first_not_of(' ') == std::string::npos) {
    problem = "needs a text to key";
  } else if (!storableIdText(*text)) {
    problem = "cannot hold a double quote (\"): the ID file keeps the text between two";
  } else if (text->size() > kMaxLineLength) {
    problem = "holds more than " + std::to_string(kMaxLineLength) + " characters, the ID editor's longest line";
  } else if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    problem = "cannot hold a control character";
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "cwstation: --set-id %s\n", problem.c_str());
    return 2;
  }
  // As the editor's line input takes it: blanks at its ends are no part of it.
  const std::size_t first = text->find_first_not_of(' ');
  const std::string id = text->substr(first, text->find_last_not_of(' ') - first + 1);
  DiskFiles files;
  if (const std::string failure = files.replace(kStationIdFile, idFileBytes(id)); !failure.empty()) {
    std::fprintf(stderr, "cwstation: %s not written (%s); the old file is kept\n", kStationIdFile, failure.c_str());
    return 1;
  }
  std::printf("%s written: the station identifies as %s\n", kStationIdFile, typed.c_str());
  return stdoutStatus(0);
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
  if (!o.dir.empty() && o.setId) {
    std::error_code ec;
    std::filesystem::create_directories(o.dir, ec);
  }
  if (!o.dir.empty() && ::chdir(o.dir.c_str()) != 0) {
    std::fprintf(stderr, "cwstation: --dir: cannot enter %s: %s\n", o.dir.c_str(), std::strerror(errno));
    return 2;
  }
  if (o.setId) return setIdMain(*o.setId);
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
