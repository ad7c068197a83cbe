// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/errors.h"

#include <cstdio>

namespace cw {

void sayError(const std::string& line) { std::fprintf(stderr, "cwstation: %s\n", line.c_str()); }

}  // namespace cw
