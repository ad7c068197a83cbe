#pragma once
// The command line: how the machine's devices are used. Started with none, the
// program runs as the station operator knows it.
#include <string>
#include <variant>
#include <vector>

#include "platform/audio_device.h"

namespace cw {

struct Options {
  AudioOptions audio;
  std::string recordPath;  // "" for no recording
  bool listDevices = false;
};

// The options of `args` (the arguments after the program name), or one line
// saying what is wrong with them.
std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args);

}  // namespace cw
