// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a QSO practice file: its first line.
#include <optional>
#include <string>

#include "platform/files/files.h"

namespace cw {

// Reads the first line from the start of `in`. The file ends at its physical
// end or at its first byte 26 (Ctrl-Z). The line is every byte up to the first
// carriage return whose byte before it is not a line feed, or up to the end;
// that carriage return is not part of the text, and nothing after it is read
// (the line feed that normally follows belongs to the line end). Line feeds,
// and a carriage return right after a line feed, stay in the text; NUL bytes
// are dropped; nothing else is removed: blanks, quotes and commas stay.
// So a file with CR LF line ends gives its first line, and a file with LF line
// ends gives its whole content, line feeds included.
// nullopt when the end comes before the first byte or a read fails before the
// line has ended; "" for a file whose first line is empty.
std::optional<std::string> readQsoLine(ByteReader& in);

}  // namespace cw
