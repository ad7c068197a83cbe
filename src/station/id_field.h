// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first field of the station ID file, read by the rules that also accept
// files written by hand or by other programs.
#include <optional>
#include <string>

#include "platform/files/files.h"

namespace cw {

// Reads the first field from the start of `in`. The file ends at its physical
// end or at its first byte 26 (Ctrl-Z). Spaces in front are skipped; then:
// - a double quote opens a quoted field: every byte up to the next double quote
//   or the end, line ends and commas included;
// - any other byte begins an unquoted field, ended by a comma, a carriage return
//   or the end. Line feeds are dropped, and so is a carriage return whose byte
//   before it is a line feed (it ends nothing). Spaces, tabs and line feeds at
//   the front and spaces at the end are then trimmed.
// NUL bytes never reach the field. Bytes after the field are not read.
// nullopt when the end comes before the field has begun or a read fails while
// the field is read; a field that has begun may be empty ("").
std::optional<std::string> readIdField(ByteReader& in);

}  // namespace cw
