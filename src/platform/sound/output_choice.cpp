// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "platform/sound/sound_backend.h"

namespace cw {

// Finds the output a user asked for and words the lines that show outputs. An empty wish takes the
// default output, or the first one if none is marked. Otherwise an exact name wins over a partial
// match: among "hw:10" and "hw:1", asking for "hw:1" gives the second. Failing that, the first
// output whose name or description contains the text is taken, case and all.
std::optional<std::size_t> chooseOutput(const std::vector<OutputInfo>& outputs, const std::string& wanted) {
  if (wanted.empty()) {
    for (std::size_t i = 0; i < outputs.size(); ++i) if (outputs[i].isDefault) return i;
    if (!outputs.empty()) return 0;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) if (outputs[i].name == wanted) return i;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].name.find(wanted) != std::string::npos ||
        outputs[i].description.find(wanted) != std::string::npos) {
      return i;
    }
  }
  return std::nullopt;
}

std::string noSuchOutputLine(const std::string& system, const std::vector<OutputInfo>& outputs,
                             const std::string& wanted) {
  std::string line = "No " + system + " output \"" + wanted + "\"; the choices: ";
  if (outputs.empty()) line += "none";
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (i > 0) line += ", ";
    line += outputs[i].name;
    // A description that only repeats the name is left out.
    if (!outputs[i].description.empty() && outputs[i].description != outputs[i].name) {
      line += " (" + outputs[i].description + ")";
    }
  }
  return line + ".";
}

std::string outputLine(const OutputInfo& o) {
  std::string line = "  " + o.name;
  if (!o.description.empty() && o.description != o.name) line += " (" + o.description + ")";
  if (o.isDefault) line += " (default)";
  return line;
}

}  // namespace cw
