// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PTT held on a line of a port that may go away (a USB serial adapter or a
// GPIO expander pulled out and plugged back in).
#include <string>

namespace cw {

// Keys or unkeys through `set`, opening the port unkeyed first when it is
// closed. A change that fails closes the port, so that the next change opens
// it anew instead of writing to a device that is gone. Returns why it failed,
// "" when it did not.
template <class OpenUnkeyed, class Set, class Close>
std::string changePttLine(bool isOpen, OpenUnkeyed openUnkeyed, Set set, Close close, const std::string& name) {
  if (!isOpen) {
    if (std::string why = openUnkeyed(); !why.empty()) return why;
  }
  if (std::string why = set(); !why.empty()) {
    close();
    return name + ": " + why;
  }
  return {};
}

}  // namespace cw
