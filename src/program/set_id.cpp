// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/set_id.h"

#include "platform/process/say_error.h"
#include "platform/terminal/cp437.h"
#include "station/station_id.h"

namespace cw {

int setIdMain(std::string_view typed, FileStore& files, std::FILE* out, std::FILE* err) {
  const TypedId id = idOfTyped(typed);
  if (!id.problem.empty()) {
    sayError("--set-id " + id.problem, err);
    return 2;
  }
  if (const std::string failure = files.replace(kStationIdFile, idFileBytes(id.text)); !failure.empty()) {
    sayError(std::string(kStationIdFile) + " not written (" + failure + "); the old file is kept", err);
    return 1;
  }
  // The text as it was written, which is what the station keys.
  std::fprintf(out, "%s written: the station identifies as %s\n", kStationIdFile, utf8OfCp437(id.text).c_str());
  return 0;
}

}  // namespace cw
