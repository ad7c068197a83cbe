// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration file is outside input: whatever it holds, reading it gives
// options or one line naming what is wrong, and never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "program/options.h"

namespace {
void require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const cw::ConfigReader reader = [&text](const std::string&) { return cw::ConfigRead{true, text, ""}; };
  const auto parsed = cw::parseOptions({"--config", "fuzz.conf"}, reader);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    require(!problem->empty());
    require(problem->find('\n') == std::string::npos);
    require(problem->rfind("fuzz.conf", 0) == 0 || problem->rfind("--", 0) == 0);
  } else {
    const cw::Options& o = std::get<cw::Options>(parsed);
    require(o.levelDb >= -60 && o.levelDb <= 0);
    require(o.audio.edgeMs >= 0 && o.audio.edgeMs <= 50);
  }
  return 0;
}
