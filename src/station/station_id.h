#pragma once
// The station identification and the loader of its text from IDERDAT.DAT.
#include "keyer/station.h"

namespace cw {

inline constexpr const char* kStationIdFile = "IDERDAT.DAT";

enum class IdLoad {
  Held,    // a text is held (it was already, or the file gave one)
  Editor,  // the file's first field is empty: the ID editor must write one
  Failed,  // the file could not be opened or read: idLoaded is set, no text
};

// Reads the first field of the ID file unless a text is held; only reports
// what must follow, so that callers with their own rules can act on it.
IdLoad loadStationId(Station& st);

// The loader with its hand-overs: Editor runs the ID editor, Failed starts the
// run mode without loading again. True when the caller goes on with its steps.
bool loadStationIdOrHandOver(Station& st);

// Keys the ID with its pause, time stamp and empty line. False when the loader
// handed over and the caller must return to the menu.
bool sendStationId(Station& st);

}  // namespace cw
