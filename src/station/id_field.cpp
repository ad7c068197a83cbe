// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/id_field.h"

namespace cw {

namespace {

// Extracts one field byte by byte: readIdField skips spaces, and the first other byte selects the
// quoted or the unquoted rules. Both read through nextByte, so Ctrl-Z ends the file at any point.
constexpr int kCtrlZ = 26;

// The next byte with Ctrl-Z taken as the end of the file.
int nextByte(ByteReader& in) {
  const int b = in.next();
  return b == kCtrlZ ? ByteReader::kEnd : b;
}

std::optional<std::string> readQuoted(ByteReader& in) {
  std::string field;
  for (;;) {
    const int b = nextByte(in);
    if (b == ByteReader::kError) return std::nullopt;
    // A quote left open is no failure: the end closes the field.
    if (b == ByteReader::kEnd || b == '"') return field;
    if (b != 0) field.push_back(static_cast<char>(b));
  }
}

std::optional<std::string> readUnquoted(ByteReader& in, int first) {
  std::string field;
  int previous = -1;
  for (int b = first;; previous = b, b = nextByte(in)) {
    if (b == ByteReader::kError) return std::nullopt;
    if (b == ByteReader::kEnd || b == ',') break;
    if (b == '\r') {
      // `previous` holds the raw byte, dropped ones included: "A\n\rB" gives "AB", but "A\r\nB"
      // gives "A".
      if (previous != '\n') break;
      continue;
    }
    if (b != '\n' && b != 0) field.push_back(static_cast<char>(b));
  }
  const auto front = field.find_first_not_of(" \t\n");
  if (front == std::string::npos) return std::string();
  // Only spaces are trimmed here, so a tab at the end stays.
  const auto back = field.find_last_not_of(' ');
  return field.substr(front, back + 1 - front);
}

}  // namespace

std::optional<std::string> readIdField(ByteReader& in) {
  int b = nextByte(in);
  while (b == ' ') b = nextByte(in);
  if (b == ByteReader::kEnd || b == ByteReader::kError) return std::nullopt;
  if (b == '"') return readQuoted(in);
  return readUnquoted(in, b);
}

}  // namespace cw
