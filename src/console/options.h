#pragma once
// The command line: how the machine's devices are used. Started with none, the
// program runs as the station operator knows it.
#include <string>
#include <variant>
#include <vector>

#include "console/level.h"
#include "platform/sound/audio_device.h"

namespace cw {

struct Options {
  AudioOptions audio;
  std::string recordPath;  // "" for no recording
  bool listDevices = false;
  double levelDb = kDefaultLevelDb;  // sets audio.gain
  bool unattended = false;     // a beacon: no terminal, start-up then the run mode
  std::string logPath;         // "" for no transcript log
  double offlineSeconds = 0;   // station time on the simulated clock; 0 for real time
  std::string initDir;         // set up this working directory, then exit
  bool help = false;
  bool version = false;
};

// One line for each option, for --help.
std::string optionsHelp();

// The options of `args` (the arguments after the program name), or one line
// saying what is wrong with them.
std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args);

}  // namespace cw
