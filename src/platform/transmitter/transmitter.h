// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transmitter's push-to-talk line: keyed and unkeyed, nothing more. When
// and for how long it is keyed is decided above it (keying.h).
#include <string>

namespace cw {

class Transmitter {
 public:
  virtual ~Transmitter() = default;
  // Keys (on) or unkeys the transmitter: "" when done, else one line saying why
  // the port failed. After a failure the next call opens the port again first.
  virtual std::string setPtt(bool on) = 0;
};

}  // namespace cw
