// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line and the configuration file: how the machine's devices are
// used and how the station runs unattended. Started with none, the program runs
// as the station operator knows it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/sound/audio_device.h"
#include "platform/stream/icecast_source.h"
#include "platform/transmitter/ptt_port.h"
#include "platform/web/web_access.h"
#include "program/level.h"
#include "program/station_log.h"
#include "station/station.h"

namespace cw {

// Listeners of /listen at once unless --listen-max says; at most this many.
inline constexpr unsigned kDefaultListeners = 8;
inline constexpr unsigned kMostListeners = 256;

// The transmitter's push-to-talk: none unless --ptt names a kind.
struct PttOptions {
  bool enabled = false;
  PttPort port;
  double leadMs = 50;
  double tailMs = 50;
  PttScope scope = PttScope::Activity;
  double txLimitSeconds = 0;  // 0: no limit
  double txRestSeconds = 10;
  std::string firstGiven;     // the first PTT option given, to say that it needs --ptt
};

struct Options {
  AudioOptions audio;
  std::string recordPath;  // "" for no recording
  std::string title;       // the recording's title tag; "" for the default
  std::optional<double> quality;  // the recording's VBR quality, 0 to 1; none: the encoder's default
  bool listDevices = false;
  double levelDb = kDefaultLevelDb;  // sets audio.gain
  bool unattended = false;     // a beacon: no terminal, start-up then the run mode
  std::string logPath;         // "" for no log
  LogFormat logFormat = LogFormat::Text;
  double offlineSeconds = 0;   // station time on the virtual clock; 0 for real time
  std::string initDir;         // set up this working directory, then exit
  std::string configPath;      // the configuration file read; "" for none
  std::string dir;             // the working directory; "" stays where started
  // The beacon's and the renders' tone and PC Timing; the interactive program
  // starts from the menu's defaults.
  std::optional<std::int16_t> toneHz;
  std::optional<std::int16_t> pcTiming;
  std::optional<std::string> setId;  // write this station ID, then exit
  bool statusRow = true;       // the operator's status row below the screen
  PttOptions ptt;
  std::optional<ListenAddress> http;  // the web page's address; none: no web page
  std::string httpTokenFile;   // the control operator's token; "" for no control
  std::string httpToken;       // read from it at the start, not an option
  // The page's own names beside its address and localhost: a Host naming
  // anything else is refused (a rebinding site's name).
  std::vector<std::string> httpHosts;
  std::optional<bool> inhibit; // --inhibit (true) or --release (false): set the switch, exit
  // The live stream: on the page (/listen), and as an Icecast server's source.
  bool listen = false;
  unsigned listenMax = kDefaultListeners;
  std::optional<IcecastTarget> icecast;
  std::string icecastPasswordFile;
  std::string icecastPassword;  // read from it at the start, not an option
  int deviceTimeout = -1;      // beacon: seconds without a sound device before it ends; -1 unset
  double idLimitMinutes = kDefaultIdLimitMinutes;  // the longest from one ID to the next
  // --tune: key the transmitter with a steady tone this long at most, then exit.
  std::optional<double> tuneSeconds;
  bool help = false;
  bool version = false;
};

// The one thing a run of the program does, as its options choose it: the
// act-once options (each alone, as the options' check has it) before the
// beacon, and the interactive station when none is given.
enum class Command { Help, Version, Init, SetId, Inhibit, ListDevices, Tune, Beacon, Interactive };
Command commandOf(const Options& o);

// What reading a configuration file gave.
struct ConfigRead {
  bool exists = false;
  std::string text;
  std::string error;  // "" when read (or missing), else why it could not be
};
using ConfigReader = std::function<ConfigRead(const std::string& path)>;
// Reads a file of the machine.
ConfigRead readConfigFile(const std::string& path);

// The longest --tune: one sound of the tone generator holds it whole (at most
// 65535 sound periods, 112 s), so that it never dips where two would meet.
inline constexpr double kMaxTuneSeconds = 100;

// The longest --title, in bytes.
inline constexpr std::size_t kMaxTitleBytes = 255;

// A beacon ends (status 3) after this long without its sound device, so that
// its service manager starts it again; --device-timeout sets it.
inline constexpr int kDefaultDeviceTimeout = 300;
inline constexpr int kMaxDeviceTimeout = 31622400;

// The help text of -h/--help: one line for each option.
std::string optionsHelp();

// The options of `args` (the arguments after the program name), or one line
// saying what is wrong with them. The configuration file (--config FILE, or for
// the beacon the default file when it exists) is read through `reader`; the
// command line overrides it.
std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args,
                                                const ConfigReader& reader = readConfigFile);

}  // namespace cw
