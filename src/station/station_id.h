// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station identification and the loader of its text from IDERDAT.DAT.
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "station/station.h"

namespace cw {

inline constexpr const char* kStationIdFile = "IDERDAT.DAT";
// The pause before an ID's text.
inline constexpr float kIdPauseTicks = 5;

// The ID file's whole content for a text, as the ID editor writes it: the text
// between double quotes, then CR LF.
std::string idFileBytes(std::string_view text);
// The loader reads a quoted field only up to the next double quote, so a text
// holding one would come back cut short after the next start.
inline bool storableIdText(std::string_view text) { return text.find('"') == std::string_view::npos; }

// The rules of an ID's text typed outside the editor (--set-id): what the
// editor's line input would take, storable in the file.
struct TypedId {
  std::string text;     // code page 437, without the blanks at its ends, as the editor's line input takes it
  std::string problem;  // "" when the text can be the ID, else why not, after "--set-id "
};

// The ID that `typed` (UTF-8) stands for, or why it cannot be one.
TypedId idOfTyped(std::string_view typed);

// What is said of an ID file that gives no field: in the beacon's refusal,
// and in the log when the loader fails.
std::string unreadableIdFile();

enum class IdLoad {
  Held,    // a text is held (it was already, or the file gave one)
  Editor,  // the file's first field is empty: the ID editor must write one
  Failed,  // the file could not be opened or read: idLoaded is set, no text
};

// Reads the first field of the ID file unless a text is held. It only reports
// what must follow: Editor and Failed are hand-overs (to the ID editor, to the
// run mode) that the operator console acts on, and the caller does not go on.
// A failure is silent on the screen and a NOTICE in the log.
IdLoad loadStationId(Station& st);

// The loader's reading of the ID file on its own, with no station: for the
// beacon's check before anything sounds. Held with the text in `text`, Editor
// for an empty first field, Failed when the file cannot be opened or read.
// Read as far as kFirstLineBytes at most; `cut`, when given, says whether the
// field was cut there.
IdLoad readStationIdFile(FileStore& files, std::string& text, bool* cut = nullptr);

// Keys the ID with its pause, time stamp and empty line, running the loader
// first while idLoaded is 0; the ID is one transmission of the log. Held when the ID was keyed, else the loader's
// hand-over, and nothing was keyed.
IdLoad sendStationId(Station& st);

}  // namespace cw
