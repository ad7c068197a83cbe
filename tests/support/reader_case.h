// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A case for the readers of the working directory's files: the bytes of a file,
// what the reader must give for them, and whether reading fails at their end.
#include <optional>
#include <ostream>
#include <string>

namespace cw::test {

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> text;  // none: the reader gives none
  bool failAtEnd = false;           // a read error where the physical end would be
};

inline void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

inline const std::optional<std::string> kNone;

}  // namespace cw::test
