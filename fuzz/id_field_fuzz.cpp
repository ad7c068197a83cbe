// SPDX-License-Identifier: GPL-3.0-or-later
// The station ID file's first field. Checked against the field rules written
// out plainly for files without NUL bytes; for every file, the field holds no
// NUL and keeps the shape of its kind.
#include <algorithm>
#include <string>

#include "fuzz_reader.h"
#include "station/id_field.h"

namespace {

constexpr char kCtrlZ = 26;

fuzz::Expected expectedField(std::string_view file, std::size_t failAt) {
  fuzz::Expected e;
  std::size_t pos = 0;
  // Each read: a byte, or false at the end (Ctrl-Z, physical end) or a failure.
  bool failed = false;
  auto read = [&](char& c) {
    if (pos == failAt) return !(failed = true);
    if (pos >= file.size()) return false;
    c = file[pos++];
    return c != kCtrlZ;
  };
  char c = 0;
  bool more = read(c);
  while (more && c == ' ') more = read(c);
  if (!more) {
    e.taken = pos;
    return e;
  }
  std::string field;
  if (c == '"') {
    while ((more = read(c)) && c != '"') field += c;
  } else {
    char before = 0;
    for (; more; before = c, more = read(c)) {
      if (c == ',' || (c == '\r' && before != '\n')) break;
      if (c != '\n' && c != '\r') field += c;
    }
    const auto front = field.find_first_not_of(" \t\n");
    field = front == std::string::npos ? "" : field.substr(front, field.find_last_not_of(' ') + 1 - front);
  }
  e.ok = !failed;
  e.text = field;
  e.taken = pos;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::FileInput in = fuzz::decodeFileInput(data, size);
  fuzz::FuzzReader reader(in.bytes, in.failAt);
  const std::optional<std::string> field = cw::readIdField(reader);

  fuzz::require(reader.taken() <= in.bytes.size());
  if (field) {
    fuzz::require(field->find('\0') == std::string::npos);
    fuzz::require(field->find(kCtrlZ) == std::string::npos);
    fuzz::require(field->size() <= reader.taken());
  }
  if (in.bytes.find('\0') != std::string_view::npos) return 0;
  const fuzz::Expected want = expectedField(in.bytes, in.failAt);
  fuzz::require(field.has_value() == want.ok);
  if (field) fuzz::require(*field == want.text);
  fuzz::require(reader.taken() == want.taken);
  return 0;
}
