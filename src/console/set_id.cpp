// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/set_id.h"

#include <algorithm>

#include "platform/terminal/cp437.h"
#include "platform/line_input.h"
#include "station/station_id.h"

namespace cw {

TypedId idOfTyped(std::string_view typed) {
  TypedId id;
  // A control character first: tab, escape and delete are no characters that
  // the code page lacks, and the message says what they are.
  if (std::any_of(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    id.problem = "cannot hold a control character";
    return id;
  }
  const auto text = cp437OfUtf8(typed);
  if (!text) {
    id.problem = "has a character that the station's code page 437 lacks";
  } else if (text->find_first_not_of(' ') == std::string::npos) {
    id.problem = "needs a text to key";
  } else if (!storableIdText(*text)) {
    id.problem = "cannot hold a double quote (\"): the ID file keeps the text between two";
  } else if (text->size() > kMaxLineLength) {
    id.problem = "holds more than " + std::to_string(kMaxLineLength) + " characters, the ID editor's longest line";
  }
  if (!id.problem.empty()) return id;
  // As the editor's line input takes it: blanks at its ends are no part of it.
  const std::size_t first = text->find_first_not_of(' ');
  id.text = text->substr(first, text->find_last_not_of(' ') - first + 1);
  return id;
}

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
