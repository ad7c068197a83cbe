// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages about the machine itself (no sound device, a device lost, a file that
// can no longer be written), gathered wherever they arise and shown by the
// terminal at the next step boundary, one line each.
#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace cw {

struct Notices {
  std::deque<std::string> pending;
  // Every notice as it is shown, and those said for the log alone: whoever
  // keeps the station's log takes them.
  std::function<void(const std::string&)> logged;
};

inline void postNotice(Notices& n, std::string line) { n.pending.push_back(std::move(line)); }

}  // namespace cw
