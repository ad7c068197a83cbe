// SPDX-License-Identifier: GPL-3.0-or-later
// A QSO file's first line. Checked against the line rules written out plainly
// for files without NUL bytes; for every file, the line holds no NUL and is the
// start of the file with its NUL bytes left out.
#include <string>

#include "fuzz_reader.h"
#include "station/qso_file.h"

namespace {

constexpr char kCtrlZ = 26;

fuzz::Expected expectedLine(std::string_view file, std::size_t failAt) {
  fuzz::Expected e;
  char before = 0;
  for (std::size_t pos = 0;; ++pos) {
    e.taken = pos;
    if (pos == failAt) return e;
    if (pos >= file.size()) {
      e.ok = pos > 0;
      return e;
    }
    if (file[pos] == kCtrlZ) {
      e.taken = pos + 1;
      e.ok = pos > 0;
      return e;
    }
    const char c = file[pos];
    if (c == '\r' && before != '\n') {
      e.ok = true;
      e.taken = pos + 1;
      return e;
    }
    e.text += c;
    before = c;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::FileInput in = fuzz::decodeFileInput(data, size);
  fuzz::FuzzReader reader(in.bytes, in.failAt);
  const std::optional<std::string> line = cw::readQsoLine(reader);

  fuzz::require(reader.taken() <= in.bytes.size());
  if (line) {
    fuzz::require(line->find('\0') == std::string::npos);
    fuzz::require(line->find(kCtrlZ) == std::string::npos);
    std::string withoutNul;
    for (char c : in.bytes.substr(0, reader.taken())) {
      if (c != '\0') withoutNul += c;
    }
    fuzz::require(withoutNul.compare(0, line->size(), *line) == 0);
  }
  if (in.bytes.find('\0') != std::string_view::npos) return 0;
  const fuzz::Expected want = expectedLine(in.bytes, in.failAt);
  fuzz::require(line.has_value() == want.ok);
  if (line) fuzz::require(*line == want.text);
  fuzz::require(reader.taken() == want.taken);
  return 0;
}
