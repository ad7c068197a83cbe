// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/interactive.h"

#include <ctime>
#include <optional>

#include "console/top_level.h"
#include "platform/process/say_error.h"
#include "platform/terminal/curses_terminal.h"
#include "program/errors.h"
#include "program/session.h"
#include "program/station_build.h"
#include "program/station_log.h"
#include "program/station_stream.h"
#include "program/station_web.h"

namespace cw {

namespace {

int runInteractive(Session& session, StationLock& here) {
  const Options& o = session.options;
  // Listening before the recording and the terminal are opened: an address
  // that cannot be had is said on a plain terminal and leaves no file behind.
  std::optional<StationStream> stream;
  openStream(stream, o);
  std::optional<WebService> web;
  if (const std::string problem = openWeb(web, o, stream ? stream->listeners() : nullptr); !problem.empty()) {
    sayError(problem);
    return 2;
  }
  // The recording first: a file that cannot be written is said on a plain terminal.
  // The ID and the PTT may change while it records: the tags leave them out.
  session.openRecording({"", false, std::nullopt, std::nullopt, nullptr, std::time(nullptr)});
  int status = 0;
  {
    CursesTerminal terminal;
    LiveStation live(session, here, terminal, web ? &*web : nullptr, nullptr, false, {}, stream ? &*stream : nullptr);
    Station& st = live.station;
    session.start(st, "interactive");
    if (!live.machine.pttProblem.empty()) {
      postNotice(live.machine.notices, live.machine.pttProblem + "; the station runs unkeyed.");
    }
    status = runProgram(st);
    const std::string why = stopReason(terminal.quitSignal(), "ended by the operator");
    live.watch.stop(why);
    status = session.stop(st, why, status);
  }
  // Said once the terminal is restored, where it stays readable.
  session.sayAfter();
  if (session.log.failed) sayError(session.log.problem);
  return status;
}

}  // namespace

int interactiveMain(const Options& o, StationLock& here) {
  if (!haveTerminal()) {
    sayError("standard input and output must be a terminal");
    return 2;
  }
  Session session(o);
  if (const std::string problem = session.openLog(); !problem.empty()) {
    sayError(problem);
    return 2;
  }
  // The terminal is restored by the time an error is said: everything the run made is gone.
  return sayingErrors([&] { return runInteractive(session, here); });
}

}  // namespace cw
