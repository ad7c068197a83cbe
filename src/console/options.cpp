#include "console/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "console/config_file.h"
#include "console/offline.h"
#include "console/settings_screens.h"
#include "keyer/station_settings.h"
#include "platform/terminal/line_input.h"

namespace cw {

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& why, const std::string& value) {
  throw CLI::ValidationError(name, why + ", not '" + value + "'");
}

std::string nonEmpty(const std::string& name, const std::string& v, const char* what) {
  if (v.empty()) throw CLI::ValidationError(name, std::string("needs ") + what);
  return v;
}

double edgeMsOf(const std::string& v) {
  double ms = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(ms) || ms < 0 || ms > 50) {
    refuse("--edge-ms", "must be a number of milliseconds from 0 to 50", v);
  }
  return ms;
}

std::string recordPathOf(const std::string& v) {
  nonEmpty("--record", v, "a file name");
  // The file type comes from the name; a name the recorder cannot take is
  // refused here with the other bad values, before anything starts.
  const auto dot = v.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : v.substr(dot);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".wav" && ext != ".flac" && ext != ".ogg" && ext != ".oga" && ext != ".mp3") {
    refuse("--record", "needs a name ending in .wav, .flac, .ogg or .mp3", v);
  }
  return v;
}

// A number as the menu's number input reads it (rounded, "Overflow" past 16 bits).
std::int16_t menuNumberOf(const std::string& name, const std::string& v, const std::string& refusal) {
  const ParsedNumber n = parseNumberItem(v);
  if (v.empty() || n.status != ParsedNumber::Status::Ok) refuse(name, refusal, v);
  return n.value;
}

std::int16_t toneOf(const std::string& v) {
  const std::int16_t hz = menuNumberOf("--tone", v, kToneRefusal);
  if (!soundableToneHz(hz)) refuse("--tone", kToneRefusal, v);
  return hz;
}

std::int16_t pcTimingOf(const std::string& v) {
  StationSettings defaults;
  setDefaults(defaults);
  const std::int16_t lowest = lowestSoundablePcTiming(defaults);
  const std::int16_t timing = menuNumberOf("--pc-timing", v, pcTimingRefusal(lowest));
  if (timing < lowest) refuse("--pc-timing", pcTimingRefusal(lowest), v);
  return timing;
}

// Options that act once and exit, or name the file itself: never keys of it.
bool fileKey(const std::string& name) {
  for (const char* action : {"help", "version", "list-devices", "init", "set-id", "config"}) {
    if (name == action) return false;
  }
  return true;
}

// Every option, stored into `o`. A value that is not good throws CLI11's
// ValidationError, which names the option.
void defineOptions(CLI::App& app, Options& o) {
  app.set_help_flag();
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_formatter()->column_width(24);
  app.get_formatter()->label("OPTIONS", "OPTION...");

  // The sound device that feeds the transmitter.
  app.add_option_function<std::string>("--audio-api", [&o](const std::string& v) {
       if (v != "pulse" && v != "alsa" && v != "jack" && v != "none") {
         refuse("--audio-api", "must be pulse, alsa, jack or none", v);
       }
       o.audio.api = v;
     }, "pulse, alsa, jack or none (silent, system-clock pacing)")->type_name("NAME");
  app.add_option_function<std::string>("--device", [&o](const std::string& v) {
       o.audio.device = nonEmpty("--device", v, "a device name");
     }, "the first output device whose name contains NAME")->type_name("NAME");
  app.add_flag("--list-devices", o.listDevices, "list the output devices of every sound system, exit");
  app.add_option_function<std::string>("--edge-ms", [&o](const std::string& v) { o.audio.edgeMs = edgeMsOf(v); },
                                       "rise and fall of each tone, 0 to 50 ms (default 2)")->type_name("MS");
  app.add_option_function<std::string>("--level", [&o](const std::string& v) {
       const auto db = parseLevel(v);
       if (!db) refuse("--level", "must be a number of dB from -60 to 0", v);
       o.levelDb = *db;
     }, "output level in dBFS, -60 to 0 (default -6)")->type_name("DB");
  app.add_option_function<std::string>("--record", [&o](const std::string& v) { o.recordPath = recordPathOf(v); },
                                       "also record all sound to FILE (.wav .flac .ogg .mp3)")->type_name("FILE");

  app.add_flag_function("--no-status-row", [&o](std::int64_t n) { o.statusRow = n <= 0; },
                        "leave row 25 to machine notices: no status row");

  // The beacon and its renders.
  app.add_flag("--unattended", o.unattended, "beacon, no terminal: run mode, transmissions to stdout");
  app.add_option_function<std::string>("--log", [&o](const std::string& v) {
       o.logPath = nonEmpty("--log", v, "a file name");
     }, "append every transmission line, dated, to FILE")->type_name("FILE");
  app.add_option_function<std::string>("--offline", [&o](const std::string& v) {
       const auto s = parseStationSeconds(v);
       if (!s) refuse("--offline", "must be a number of seconds above 0, at most a year (31622400)", v);
       o.offlineSeconds = *s;
     }, "with --unattended --record: render SECONDS, fast")->type_name("SECONDS");
  app.add_option_function<std::string>("--tone", [&o](const std::string& v) { o.toneHz = toneOf(v); },
                                       "beacon's CW tone, 0 or 37-32767 Hz (default 1000)")->type_name("HZ");
  app.add_option_function<std::string>("--pc-timing", [&o](const std::string& v) { o.pcTiming = pcTimingOf(v); },
                                       "beacon's PC Timing, larger is slower (default 50)")->type_name("N");

  // The station's files and the program's own.
  app.add_option_function<std::string>("--dir", [&o](const std::string& v) {
       o.dir = nonEmpty("--dir", v, "a directory");
     }, "run the station in DIR (its ID and practice files)")->type_name("DIR");
  app.add_option_function<std::string>("--config", [&o](const std::string& v) {
       o.configPath = nonEmpty("--config", v, "a file name");
     }, "read options from FILE (beacon: /etc/cwstation.conf)")->type_name("FILE");
  app.add_option_function<std::string>("--set-id", [&o](const std::string& v) { o.setId = v; },
                                       "write TEXT as the station ID (IDERDAT.DAT), exit")->type_name("TEXT");
  app.add_option_function<std::string>("--init", [&o](const std::string& v) {
       o.initDir = nonEmpty("--init", v, "a directory");
     }, "lay the practice files into DIR (none replaced), exit")->type_name("DIR");
  app.add_flag("-h,--help", o.help, "list the options and exit");
  app.add_flag("-V,--version", o.version, "print the versions and exit");
}

// CLI11 reads its arguments last first.
void parseInto(CLI::App& app, std::vector<std::string> args) {
  std::reverse(args.begin(), args.end());
  app.parse(args);
}

// One line of CLI11's, without its trailing line end.
std::string oneLine(const CLI::Error& e) {
  std::string what = e.what();
  while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
  std::replace(what.begin(), what.end(), '\n', ' ');
  return what;
}

// The arguments of a configuration file, each checked on its own so that a
// bad one is named with its line; or one line saying what is wrong.
std::variant<std::vector<std::string>, std::string> fileArguments(const std::string& path, const std::string& text) {
  const auto parsed = parseConfigText(text);
  if (const auto* problem = std::get_if<std::string>(&parsed)) return path + ": " + *problem;
  std::vector<std::string> args;
  for (const ConfigEntry& e : std::get<std::vector<ConfigEntry>>(parsed)) {
    const std::string where = path + ": line " + std::to_string(e.line) + ": ";
    Options scratch;
    CLI::App app;
    defineOptions(app, scratch);
    CLI::Option* option = nullptr;
    try {
      option = app.get_option("--" + e.key);
    } catch (const CLI::OptionNotFound&) {
    }
    if (!option || !fileKey(e.key)) return where + "unknown key '" + e.key + "'";
    const std::string arg = "--" + e.key + "=" + e.value;
    try {
      parseInto(app, {arg});
    } catch (const CLI::Error& err) {
      return where + e.key + ": " + oneLine(err);
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

ConfigRead readConfigFile(const std::string& path) {
  ConfigRead r;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.exists = errno != ENOENT;
    if (r.exists) r.error = "cannot read " + path + ": " + std::strerror(errno);
    return r;
  }
  r.exists = true;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) r.error = "cannot read " + path;
  r.text = text.str();
  return r;
}

std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args, const ConfigReader& reader) {
  // The command line alone first: it names the file, and says whether this is the beacon.
  Options o;
  try {
    CLI::App app;
    defineOptions(app, o);
    parseInto(app, args);
  } catch (const CLI::Error& e) {
    return oneLine(e);
  }
  if (o.help || o.version || !o.initDir.empty()) return o;

  std::vector<std::string> all;
  const bool named = !o.configPath.empty();
  const std::string path = named ? o.configPath : o.unattended ? kDefaultConfigPath : "";
  if (!path.empty() && reader) {
    const ConfigRead read = reader(path);
    if (!read.error.empty()) return read.error;
    if (!read.exists && named) return "cannot read " + path + ": " + std::strerror(ENOENT);
    if (read.exists) {
      auto fileArgs = fileArguments(path, read.text);
      if (const auto* problem = std::get_if<std::string>(&fileArgs)) return *problem;
      all = std::move(std::get<std::vector<std::string>>(fileArgs));
    }
  }
  all.insert(all.end(), args.begin(), args.end());
  o = Options{};
  try {
    CLI::App app;
    defineOptions(app, o);
    parseInto(app, all);
  } catch (const CLI::Error& e) {
    return oneLine(e);
  }
  o.configPath = path;
  o.audio.gain = gainOfLevel(o.levelDb);
  if (o.setId || o.listDevices) return o;
  if (o.offlineSeconds > 0 && (!o.unattended || o.recordPath.empty())) {
    return std::string("--offline needs --unattended and --record FILE");
  }
  if ((o.toneHz || o.pcTiming) && !o.unattended) {
    return std::string(o.toneHz ? "--tone" : "--pc-timing") +
           " sets the beacon's keying (--unattended); the interactive program starts from the menu's defaults";
  }
  return o;
}

std::string optionsHelp() {
  Options scratch;
  CLI::App app("Morse code practice station. Started with no options it shows its menu.", "cwstation");
  defineOptions(app, scratch);
  app.footer("Every option but the ones that exit can stand in the configuration file as\n"
             "`name = value` (flags: `name = true`); the command line overrides the file.");
  return app.help();
}

}  // namespace cw
