#include "station/station_id.h"

#include <optional>
#include <string>

#include "console/activities.h"
#include "keyer/keyer.h"
#include "station/id_field.h"
#include "station/run_mode.h"

namespace cw {

namespace {

// Opens, reads and closes the file as three steps, so a hot key can be taken
// between them; the reader closes the file however the reading ends.
std::optional<std::string> readIdFile(Platform& io) {
  stepBoundary(io);
  const auto in = io.files.openRead(kStationIdFile);
  stepDone(io);
  if (!in) return std::nullopt;
  stepBoundary(io);
  auto field = readIdField(*in);
  stepDone(io);
  return field;
}

}  // namespace

IdLoad loadStationId(Station& st) {
  if (!st.run.idText.empty()) {
    st.run.idLoaded = 1;
    return IdLoad::Held;
  }
  const auto field = readIdFile(st.io);
  stepBoundary(st.io);
  if (!field) {
    st.run.idLoaded = 1;
    return IdLoad::Failed;
  }
  if (field->empty()) return IdLoad::Editor;
  st.run.idText = *field;
  st.run.idLoaded = 1;
  return IdLoad::Held;
}

bool loadStationIdOrHandOver(Station& st) {
  switch (loadStationId(st)) {
    case IdLoad::Held:
      return true;
    case IdLoad::Editor:
      editStationId(st);
      return false;
    case IdLoad::Failed:
      runModeAfterLoad(st);
      return false;
  }
  return false;
}

bool sendStationId(Station& st) {
  Platform& io = st.io;
  playSound(io, silenceHz, 5);
  if (st.run.idLoaded == 0 && !loadStationIdOrHandOver(st)) return false;
  keyText(st, st.run.idText, st.settings.speedGroupC);
  printText(io, "  -  ", false);
  printText(io, timeText(io), true);
  printText(io, "", true);
  return true;
}

}  // namespace cw
