// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the program says a problem (or a notice without a screen):
// one line on standard error, named after the program, written at once.
#include <cstdio>
#include <string>
#include <string_view>

namespace cw {

// Writes "cwstation: LINE" and a line end to `to`, and flushes it.
void sayError(std::string_view line, std::FILE* to = stderr);
// The same line as text, for an output that queues it.
std::string errorLine(std::string_view line);

}  // namespace cw
