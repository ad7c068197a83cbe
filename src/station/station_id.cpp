// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station_id.h"

#include <algorithm>
#include <optional>
#include <string>

#include "keyer/keyer.h"
#include "platform/line_input.h"
#include "platform/terminal/cp437.h"
#include "station/id_field.h"
#include "station/id_rule.h"
#include "station/on_air.h"

namespace cw {

namespace {

// What a field read gives: none is a failure, an empty one the editor's turn.
IdLoad outcomeOf(const std::optional<std::string>& field) {
  if (!field) return IdLoad::Failed;
  return field->empty() ? IdLoad::Editor : IdLoad::Held;
}

}  // namespace

std::string unreadableIdFile() { return std::string("no station ID: ") + kStationIdFile + " is missing, unreadable or empty"; }

std::string idFileBytes(std::string_view text) { return "\"" + std::string(text) + "\"\r\n"; }

IdLoad readStationIdFile(FileStore& files, std::string& text, bool* cut) {
  const auto in = files.openRead(kStationIdFile);
  std::optional<std::string> field;
  // If the file cannot be opened, `field` stays unset and counts as Failed, and `cut` is not
  // written, so the caller must give it a starting value.
  if (in) {
    BoundedReader bounded(*in, kFirstLineBytes);
    field = readIdField(bounded);
    if (cut) *cut = bounded.cut();
  }
  const IdLoad outcome = outcomeOf(field);
  // `text` changes only on Held; after Editor or Failed it keeps what the caller had in it.
  if (outcome == IdLoad::Held) text = *field;
  return outcome;
}

IdLoad loadStationId(Station& st) {
  // A held text wins over the file, which is then not read.
  if (!st.run.idText.empty()) {
    st.run.idLoaded = 1;
    return IdLoad::Held;
  }
  const auto field = readFileInSteps(st.platform, kStationIdFile, readIdField);
  stepBoundary(st.platform);
  const IdLoad outcome = outcomeOf(field);
  // Returning before idLoaded is set makes the next sendStationId run the loader again. A failure
  // does set it, so the next ID skips the file and goes on with an empty text.
  if (outcome == IdLoad::Editor) return outcome;
  if (outcome == IdLoad::Held) st.run.idText = *field;
  if (outcome == IdLoad::Failed) logNotice(st.platform, unreadableIdFile() + "; the IDs key no text until menu B writes one");
  st.run.idLoaded = 1;
  return outcome;
}

IdLoad sendStationId(Station& st) {
  Platform& p = st.platform;
  playSound(p, silenceHz, kIdPauseTicks);
  if (st.run.idLoaded == 0) {
    // The pause has sounded by now, but a hand-over leaves before the on-air and transmission
    // scopes are opened.
    if (const IdLoad outcome = loadStationId(st); outcome != IdLoad::Held) return outcome;
  }
  OnAir air(st, PttScope::Transmissions);
  TransmissionScope transmission(st, AirKind::Id);
  idBegins(st);
  transmission.gatherText(true);
  const std::string& text = st.run.idText;
  const std::size_t keyed = keyTextWithinIdRule(st, text, st.settings.speedGroupC);
  transmission.gatherText(false);
  printText(p, "  -  ", false);
  printText(p, timeText(p), true);
  // If 12 of 20 characters were keyed, the transmission is closed as cut and a notice follows; for
  // an empty text both counts are 0 and neither happens.
  transmission.done(keyed < text.size());
  if (keyed < text.size()) postNotice(p.ports.notices, cutByIdRule(st.idRule, "The ID", keyed, text.size()));
  printText(p, "", true);
  return IdLoad::Held;
}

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
    // An empty text ends up here too, since the search finds no non-blank in it.
    id.problem = "needs a text to key";
  } else if (!storableIdText(*text)) {
    id.problem = "cannot hold a double quote (\"): the ID file keeps the text between two";
  } else if (text->size() > kMaxLineLength) {
    // The size is in code page bytes, one per character, and is taken before the trimming below,
    // so blanks at the ends count.
    id.problem = "holds more than " + std::to_string(kMaxLineLength) + " characters, the ID editor's longest line";
  }
  if (!id.problem.empty()) return id;
  // As the editor's line input takes it: blanks at its ends are no part of it.
  const std::size_t first = text->find_first_not_of(' ');
  // For "  DE TEST " the first non-blank is at 2 and the last at 8, so 7 characters are kept, the
  // inner blank among them.
  id.text = text->substr(first, text->find_last_not_of(' ') - first + 1);
  return id;
}

}  // namespace cw
