// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/set_id.h"

#include "platform/terminal/cp437.h"
#include "station/station_id.h"

namespace cw {

int setIdMain(std::string_view typed, FileStore& files, std::FILE* out, std::FILE* err) {
  const TypedId id = idOfTyped(typed);
  if (!id.problem.empty()) {
    std::fprintf(err, "cwstation: --set-id %s\n", id.problem.c_str());
    return 2;
  }
  if (const std::string failure = files.replace(kStationIdFile, idFileBytes(id.text)); !failure.empty()) {
    std::fprintf(err, "cwstation: %s not written (%s); the old file is kept\n", kStationIdFile, failure.c_str());
    return 1;
  }
  // The text as it was written, which is what the station keys.
  std::fprintf(out, "%s written: the station identifies as %s\n", kStationIdFile, utf8OfCp437(id.text).c_str());
  return 0;
}

}  // namespace cw
