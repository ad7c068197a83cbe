// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platform.h"

namespace cw {

std::optional<std::string> readFileInSteps(Platform& p, const std::string& name,
                                           std::optional<std::string> (*read)(ByteReader&)) {
  stepBoundary(p);
  const auto in = p.ports.files.openRead(name);
  stepDone(p);
  if (!in) return std::nullopt;
  stepBoundary(p);
  BoundedReader bounded(*in, kFirstLineBytes);
  auto text = read(bounded);
  if (bounded.cut()) postNotice(p.ports.notices, firstLineCut(name));
  stepDone(p);
  return text;
}

}  // namespace cw
