// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/qso_file.h"

namespace cw {

// Gathers a practice line byte by byte; `first` tells an empty file from an empty line, and a read
// error discards what was gathered.
std::optional<std::string> readQsoLine(ByteReader& in) {
  constexpr int kCtrlZ = 26;
  std::string line;
  int previous = -1;
  for (bool first = true;; first = false) {
    int b = in.next();
    if (b == kCtrlZ) b = ByteReader::kEnd;
    if (b == ByteReader::kError) return std::nullopt;
    if (b == ByteReader::kEnd) {
      if (first) return std::nullopt;
      return line;
    }
    if (b == '\r' && previous != '\n') return line;
    if (b != 0) line.push_back(static_cast<char>(b));
    // A dropped NUL counts too: LF, NUL, CR ends the line.
    previous = b;
  }
}

}  // namespace cw
