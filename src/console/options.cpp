#include "console/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "console/offline.h"

namespace cw {

namespace {

// Each handler stores its value and returns "" or what is wrong with the value.
struct OptionSpec {
  std::string_view name;
  bool takesValue;
  std::string (*apply)(Options&, const std::string& value);
  const char* valueName;  // for --help, "" when it takes none
  const char* help;
};

std::string audioApi(Options& o, const std::string& v) {
  for (const char* api : {"pulse", "alsa", "jack", "none"}) {
    if (v == api) {
      o.audio.api = v;
      return {};
    }
  }
  return "must be pulse, alsa, jack or none";
}

std::string device(Options& o, const std::string& v) {
  o.audio.device = v;
  return {};
}

std::string listDevices(Options& o, const std::string&) {
  o.listDevices = true;
  return {};
}

std::string edgeMs(Options& o, const std::string& v) {
  double ms = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(ms) || ms < 0 || ms > 50) {
    return "must be a number of milliseconds from 0 to 50";
  }
  o.audio.edgeMs = ms;
  return {};
}

std::string record(Options& o, const std::string& v) {
  if (v.empty()) return "needs a file name";
  // The file type comes from the name; a name the recorder cannot take is
  // refused here with the other bad values, before anything starts.
  const auto dot = v.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : v.substr(dot);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".wav" && ext != ".flac" && ext != ".ogg" && ext != ".oga" && ext != ".mp3") {
    return "needs a name ending in .wav, .flac, .ogg or .mp3";
  }
  o.recordPath = v;
  return {};
}

std::string setLevel(Options& o, const std::string& v) {
  const auto db = parseLevel(v);
  if (!db) return "must be a number of dB from -60 to 0";
  o.levelDb = *db;
  return {};
}

std::string setUnattended(Options& o, const std::string&) {
  o.unattended = true;
  return {};
}

std::string setLog(Options& o, const std::string& v) {
  if (v.empty()) return "needs a file name";
  o.logPath = v;
  return {};
}

std::string setOffline(Options& o, const std::string& v) {
  const auto s = parseStationSeconds(v);
  if (!s) return "must be a number of seconds above 0, at most a year (31622400)";
  o.offlineSeconds = *s;
  return {};
}

std::string setInit(Options& o, const std::string& v) {
  if (v.empty()) return "needs a directory";
  o.initDir = v;
  return {};
}

std::string setHelp(Options& o, const std::string&) {
  o.help = true;
  return {};
}

std::string setVersion(Options& o, const std::string&) {
  o.version = true;
  return {};
}

constexpr OptionSpec kOptions[] = {
    {"--audio-api", true, audioApi, "NAME", "pulse, alsa, jack, or none (silent, system-clock pacing)"},
    {"--device", true, device, "NAME", "the first output device whose name contains NAME"},
    {"--list-devices", false, listDevices, "", "list the output devices of every sound system, exit"},
    {"--edge-ms", true, edgeMs, "MS", "rise and fall of each tone, 0 to 50 ms (default 2)"},
    {"--level", true, setLevel, "DB", "output level in dBFS, -60 to 0 (default -6)"},
    {"--record", true, record, "FILE", "also record all sound to FILE (.wav .flac .ogg .mp3)"},
    {"--unattended", false, setUnattended, "", "beacon, no terminal: run mode, transmissions to stdout"},
    {"--log", true, setLog, "FILE", "append every transmission line, dated, to FILE"},
    {"--offline", true, setOffline, "SECONDS", "with --unattended --record: SECONDS of station time, fast"},
    {"--init", true, setInit, "DIR", "copy the practice files into DIR, keeping any there, exit"},
    {"--help", false, setHelp, "", "list the options and exit"},
    {"--version", false, setVersion, "", "print the version and exit"},
};

}  // namespace

std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto eq = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, eq);
    const OptionSpec* spec = nullptr;
    for (const auto& s : kOptions) if (s.name == name && arg.rfind("--", 0) == 0) spec = &s;
    if (!spec) {
      if (arg.rfind("-", 0) != 0) return "unexpected argument '" + arg + "'";
      return "unknown option '" + std::string(name) + "'";
    }
    std::string value;
    if (eq != std::string::npos) {
      if (!spec->takesValue) return std::string(name) + " takes no value";
      value = arg.substr(eq + 1);
    } else if (spec->takesValue) {
      if (i + 1 >= args.size()) return std::string(name) + " needs a value";
      value = args[++i];
    }
    const std::string problem = spec->apply(o, value);
    if (!problem.empty()) return std::string(name) + " " + problem + ", not '" + value + "'";
  }
  o.audio.gain = gainOfLevel(o.levelDb);
  if (o.help || o.version || !o.initDir.empty()) return o;
  if (o.offlineSeconds > 0 && (!o.unattended || o.recordPath.empty())) {
    return std::string("--offline needs --unattended and --record FILE");
  }
  return o;
}

std::string optionsHelp() {
  std::string text = "Usage: cwstation [OPTION]...\n"
                     "Morse code practice station. Started with no options it shows its menu.\n\n";
  for (const auto& s : kOptions) {
    std::string left = "  " + std::string(s.name);
    if (*s.valueName) left += std::string(" ") + s.valueName;
    left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
    text += left + s.help + "\n";
  }
  return text;
}

}  // namespace cw
