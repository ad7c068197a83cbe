// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/station_facts.h"

namespace cw {

const PttWords& wordsOf(PttFact ptt) {
  static constexpr PttWords kWords[] = {
      {"none", ""},                  // None
      {"no port", "PTT: no port"},   // NoPort
      {"unkeyed", "PTT off"},        // Unkeyed
      {"keyed", "PTT ON"},           // Keyed
      {"failed", "PTT failed"},      // Failed
  };
  return kWords[static_cast<std::size_t>(ptt)];
}

}  // namespace cw
