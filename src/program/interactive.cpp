// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/interactive.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

#include "console/status_row.h"
#include "console/top_level.h"
#include "platform/terminal/curses_terminal.h"
#include "program/machine.h"
#include "program/session.h"
#include "program/station_web.h"
#include "station/station.h"

namespace cw {

namespace {

int runStation(Session& session, StationLock& here) {
  const Options& o = session.options;
  // Listening before the recording and the terminal are opened: an address
  // that cannot be had is said on a plain terminal and leaves no file behind.
  std::optional<WebService> web;
  if (const std::string problem = openWeb(web, o); !problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
    return 2;
  }
  // The recording first: a file that cannot be written is said on a plain terminal.
  // The ID and the keying may change while it records: the tags leave them out.
  session.openRecording({"", false, std::nullopt, std::nullopt, nullptr, std::time(nullptr)});
  int status = 0;
  {
    CursesTerminal terminal;
    Machine machine(o, here, terminal, wakeFdsWith(terminal.wakeFds(), web ? &*web : nullptr), session.recording());
    Station st{machine.platform};
    st.keyingScope = o.ptt.scope;
    StationWatch watch(machine, st, o, web ? &*web : nullptr, &session.log, false);
    watch.attach(session.records(machine.notices));
    if (session.log.fd >= 0) machine.platform.input.beat = logBeat(session.log, machine.notices);  // SIGUSR1 reopens it at once
    session.start(st, "interactive");
    if (!machine.pttProblem.empty()) postNotice(machine.notices, machine.pttProblem + "; the station runs unkeyed.");
    if (o.statusRow) {
      machine.platform.input.statusLine = [&st, &machine, &o, id = IdOnFile{}]() mutable {
        return statusRowText(st, machineStatus(machine, o), id.has(st));
      };
    }
    status = runProgram(st);
    status = session.stop(st, stopReason(terminal.quitSignal(), "ended by the operator"), status);
  }
  // Said once the terminal is restored, where it stays readable.
  session.sayAfter();
  if (session.log.failed) std::fprintf(stderr, "cwstation: %s\n", session.log.problem.c_str());
  return status;
}

}  // namespace

int interactiveMain(const Options& o, StationLock& here) {
  if (!haveTerminal()) {
    std::fputs("cwstation: standard input and output must be a terminal\n", stderr);
    return 2;
  }
  Session session(o);
  if (const std::string problem = session.openLog(); !problem.empty()) {
    std::fprintf(stderr, "cwstation: %s\n", problem.c_str());
    return 2;
  }
  try {
    return runStation(session, here);
  } catch (const std::exception& e) {
    // The terminal is restored by now: everything runStation made is gone.
    std::fprintf(stderr, "cwstation: %s\n", e.what());
    return 1;
  }
}

}  // namespace cw
