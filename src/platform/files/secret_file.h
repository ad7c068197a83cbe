// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A secret kept in a file of its own (a token, a password): its first line,
// read only from a regular file that nobody but its owner may read or write.
#include <cstddef>
#include <string>

namespace cw {

struct SecretRead {
  std::string text;     // the first line, blanks at its end left out
  std::string problem;  // "" when read; else why not, named by the option
};

// `option` names the file in the problem ("--http-token-file FILE: ...");
// no more than `longest` bytes of the line are read.
SecretRead readSecretFile(const std::string& option, const std::string& path, std::size_t longest);

}  // namespace cw
