#pragma once
// The station identification and the loader of its text from IDERDAT.DAT.
#include <string>

#include "platform/files/files.h"
#include "station/station.h"

namespace cw {

inline constexpr const char* kStationIdFile = "IDERDAT.DAT";

enum class IdLoad {
  Held,    // a text is held (it was already, or the file gave one)
  Editor,  // the file's first field is empty: the ID editor must write one
  Failed,  // the file could not be opened or read: idLoaded is set, no text
};

// Reads the first field of the ID file unless a text is held. It only reports
// what must follow: Editor and Failed are hand-overs (to the ID editor, to the
// run mode) that the operator console acts on, and the caller does not go on.
IdLoad loadStationId(Station& st);

// The loader's reading of the ID file on its own, with no station: for the
// beacon's check before anything sounds. Held with the text in `text`, Editor
// for an empty first field, Failed when the file cannot be opened or read.
IdLoad readStationIdFile(FileStore& files, std::string& text);

// Keys the ID with its pause, time stamp and empty line, running the loader
// first while idLoaded is 0. Held when the ID was keyed, else the loader's
// hand-over, and nothing was keyed.
IdLoad sendStationId(Station& st);

}  // namespace cw
