#include "console/options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cw {

namespace {

// Each handler stores its value and returns "" or what is wrong with the value.
struct OptionSpec {
  std::string_view name;
  bool takesValue;
  std::string (*apply)(Options&, const std::string& value);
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
  o.recordPath = v;
  return {};
}

constexpr OptionSpec kOptions[] = {
    {"--audio-api", true, audioApi},
    {"--device", true, device},
    {"--list-devices", false, listDevices},
    {"--edge-ms", true, edgeMs},
    {"--record", true, record},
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
  return o;
}

}  // namespace cw
