// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/program.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/disk_files.h"
#include "platform/process/say_error.h"
#include "platform/process/signals.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/library_versions.h"
#include "platform/transmitter/hamlib_ptt.h"
#include "platform/web/web_access.h"
#include "platform/web/web_library.h"
#include "program/beacon.h"
#include "program/inhibit_file.h"
#include "program/init_dir.h"
#include "program/interactive.h"
#include "program/options.h"
#include "program/set_id.h"
#include "program/station_lock.h"
#include "program/station_stream.h"
#include "program/tune.h"

namespace cw {

namespace {

// Output that could not be written (a closed pipe, a full disk) is a failure
// the caller must see, however little was asked.
int stdoutStatus(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  sayError(std::string("cannot write to standard output: ") + std::strerror(errno));
  return 1;
}

int versionMain() {
  std::printf("cwstation %s\n%s, %s, %s\n", CWSTATION_VERSION, soundLibraryVersions().c_str(), hamlibVersion().c_str(),
              webLibraryVersion().c_str());
  std::puts("License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
            "This is free software: you are free to change and redistribute it. There is NO WARRANTY.");
  return 0;
}

int listDevicesMain(const Options& o) {
  std::fputs(listOutputDevices(o.audio.api).c_str(), stdout);
  return 0;
}

// What a station's run needs before it starts, in the order that makes sense
// to the caller: the page's token read where the program was started (its
// name is the caller's), then the station's directory entered. "" or why not.
std::string prepare(Options& o, Command command) {
  const bool station = command == Command::Beacon || command == Command::Interactive;
  if (station && !o.httpTokenFile.empty()) {
    const TokenRead token = readTokenFile(o.httpTokenFile);
    if (!token.problem.empty()) return token.problem;
    o.httpToken = token.token;
  }
  if (station && !o.icecastPasswordFile.empty()) {
    const std::string problem = readIcecastPassword(o);
    if (!problem.empty()) return problem;
  }
  // A beacon's directory may not exist before its first start: the ID written
  // first makes it.
  if (!o.dir.empty()) return enterStationDir(o.dir, command == Command::SetId);
  return {};
}

}  // namespace

int programMain(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ignoreWriteSignals();
  auto parsed = parseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    sayError(problem->c_str());
    return 2;
  }
  Options& o = std::get<Options>(parsed);
  const Command command = commandOf(o);
  switch (command) {
    case Command::Help:
      std::fputs(optionsHelp().c_str(), stdout);
      return stdoutStatus(0);
    case Command::Version: return stdoutStatus(versionMain());
    case Command::Init: return stdoutStatus(initMain(o.initDir));
    default: break;
  }
  if (const std::string problem = prepare(o, command); !problem.empty()) {
    sayError(problem);
    return 2;
  }
  // A station that runs in real time holds its directory, so that the
  // shell's switch can tell that it runs. A tune keys the station's
  // transmitter: never beside a station.
  StationLock here(stationDirName(o.dir));
  if (command == Command::Interactive || command == Command::Tune ||
      (command == Command::Beacon && o.offlineSeconds == 0)) {
    here.take();
  }
  if (command == Command::Tune && here.otherPid != 0) {
    sayError(here.unheld + ": --tune would key its transmitter too; stop it first");
    return 1;
  }
  switch (command) {
    case Command::SetId: {
      DiskFiles files;
      return stdoutStatus(setIdMain(*o.setId, files, stdout, stderr));
    }
    case Command::Inhibit: return stdoutStatus(inhibitMain(*o.inhibit, here.dir()));
    case Command::ListDevices: return stdoutStatus(listDevicesMain(o));
    case Command::Tune: {
      const int status = stdoutStatus(tuneMain(o, here));
      raiseEndingSignal();
      return status;
    }
    case Command::Beacon: {
      const int status = beaconMain(o, here);
      raiseEndingSignal();
      return status;
    }
    case Command::Interactive: {
      const int status = interactiveMain(o, here);
      raiseEndingSignal();
      return status;
    }
    case Command::Help:
    case Command::Version:
    case Command::Init: break;
  }
  return 0;
}

}  // namespace cw
