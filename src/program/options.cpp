// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "keyer/station_settings.h"
#include "platform/files/disk_files.h"
#include "platform/line_input.h"
#include "platform/sound/sound_recorder.h"
#include "program/config_file.h"
#include "program/offline.h"

namespace cw {

namespace {

// The value is shown as messages show what they are given: escaped, cut when long.
[[noreturn]] void refuse(const std::string& name, const std::string& why, const std::string& value) {
  throw CLI::ValidationError(name, why + ", not '" + shownText(value) + "'");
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

std::string titleOf(const std::string& v) {
  nonEmpty("--title", v, "a text");
  const bool control = std::any_of(v.begin(), v.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control || v.size() > kMaxTitleBytes) {
    refuse("--title", "must be at most " + std::to_string(kMaxTitleBytes) + " bytes without control characters", v);
  }
  return v;
}

std::string recordPathOf(const std::string& v) {
  nonEmpty("--record", v, "a file name");
  // The file type comes from the name; a name the recorder cannot take is
  // refused here with the other bad values, before anything starts.
  if (!recordingTypeOf(v)) refuse("--record", "needs a name ending in " + std::string(kRecordingNames), v);
  return v;
}

// A number as the menu's number input reads it (rounded, "Overflow" past 16 bits).
std::int16_t menuNumberOf(const std::string& name, const std::string& v, const std::string& refusal) {
  const ParsedNumber n = parseNumberItem(v);
  if (v.empty() || n.status != ParsedNumber::Status::Ok) refuse(name, refusal, v);
  return n.value;
}

std::int16_t toneOf(const std::string& v) {
  const std::int16_t hz = menuNumberOf("--tone", v, kToneRule);
  if (!soundableToneHz(hz)) refuse("--tone", kToneRule, v);
  return hz;
}

std::int16_t pcTimingOf(const std::string& v) {
  StationSettings defaults;
  setDefaults(defaults);
  const std::int16_t lowest = lowestSoundablePcTiming(defaults);
  const std::int16_t timing = menuNumberOf("--pc-timing", v, pcTimingRule(lowest));
  if (timing < lowest) refuse("--pc-timing", pcTimingRule(lowest), v);
  return timing;
}

// --- the transmitter's PTT ----------------------------------------------------

// A decimal number from lo to hi, or nothing.
std::optional<double> decimalIn(const std::string& v, double lo, double hi) {
  double x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(x) || x < lo || x > hi) {
    return std::nullopt;
  }
  return x;
}

// A whole number from lo to hi, or nothing.
std::optional<int> wholeIn(const std::string& v, int lo, int hi) {
  int x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || x < lo || x > hi) return std::nullopt;
  return x;
}

void pttGiven(Options& o, const char* name) {
  if (o.ptt.firstGiven.empty()) o.ptt.firstGiven = name;
}

// A PTT time option: a number of `unit` from lo to hi, kept in `field`.
void definePttTime(CLI::App& app, Options& o, const char* name, int lo, int hi, const char* unit,
                   double PttOptions::*field, const char* help, const char* typeName) {
  app.add_option_function<std::string>(name, [&o, name, lo, hi, unit, field](const std::string& v) {
       pttGiven(o, name);
       const auto x = decimalIn(v, lo, hi);
       if (!x) {
         refuse(name, std::string("must be a number of ") + unit + " from " + std::to_string(lo) + " to " +
                          std::to_string(hi), v);
       }
       o.ptt.*field = *x;
     }, help)->type_name(typeName);
}

// The PTT's options, one block: the kind, its port, its times.
void definePttOptions(CLI::App& app, Options& o) {
  app.add_option_function<std::string>("--ptt", [&o](const std::string& v) {
       const auto kind = pttKindNamed(v);
       if (!kind) refuse("--ptt", "must be " + pttKindsWith(nullptr, " or "), v);
       o.ptt.enabled = true;
       o.ptt.port.kind = *kind;
     }, "key the PTT by " + pttKindsWith(nullptr, " or "))->type_name("KIND");
  app.add_option_function<std::string>("--rig-model", [&o](const std::string& v) {
       pttGiven(o, "--rig-model");
       const auto n = wholeIn(v, 1, 99999999);
       if (!n) refuse("--rig-model", "must be a Hamlib rig model number (rigctl -l lists them)", v);
       o.ptt.port.rigModel = *n;
     }, "cat: Hamlib's rig model number (1 is its dummy rig)")->type_name("N");
  app.add_option_function<std::string>("--rig-port", [&o](const std::string& v) {
       pttGiven(o, "--rig-port");
       o.ptt.port.rigPort = nonEmpty("--rig-port", v, "a port (a serial device, or HOST:PORT)");
     }, "cat: the rig's serial port, or HOST:PORT of a net rig")->type_name("PATH");
  app.add_option_function<std::string>("--rig-speed", [&o](const std::string& v) {
       pttGiven(o, "--rig-speed");
       const auto n = wholeIn(v, 50, 4000000);
       if (!n) refuse("--rig-speed", "must be a serial speed in baud, 50 to 4000000", v);
       o.ptt.port.rigSpeed = *n;
     }, "cat: the rig's serial speed (default: the rig's own)")->type_name("BAUD");
  app.add_option_function<std::string>("--ptt-port", [&o](const std::string& v) {
       pttGiven(o, "--ptt-port");
       o.ptt.port.port = nonEmpty("--ptt-port", v, "a port");
     }, "device (rts, dtr, cm108, gpio) or HOST:PORT (rigctld)")->type_name("PORT");
  app.add_flag_function("--ptt-invert", [&o](std::int64_t n) {
       pttGiven(o, "--ptt-invert");
       o.ptt.port.inverted = n > 0;
     }, pttKindsWith(&PttKindFacts::inverts, ", ") + ": inverted, the line active when unkeyed");
  app.add_option_function<std::string>("--ptt-line", [&o](const std::string& v) {
       pttGiven(o, "--ptt-line");
       const auto n = wholeIn(v, 0, 511);
       if (!n) refuse("--ptt-line", "must be a GPIO number or line offset, 0 to 511", v);
       o.ptt.port.line = *n;
     }, "cm108: GPIO number (default " + std::to_string(pttKindFacts(PttKind::Cm108).lineDefault) +
            "); gpio: the line's offset")->type_name("N");
  definePttTime(app, o, "--ptt-lead", 0, 2000, "milliseconds", &PttOptions::leadMs,
                "keyed this long before the first sound (default 50)", "MS");
  definePttTime(app, o, "--ptt-tail", 0, 2000, "milliseconds", &PttOptions::tailMs,
                "unkeyed this long after the last sound (default 50)", "MS");
  app.add_option_function<std::string>("--ptt-scope", [&o](const std::string& v) {
       pttGiven(o, "--ptt-scope");
       if (v == "activity") o.ptt.scope = PttScope::Activity;
       else if (v == "transmissions") o.ptt.scope = PttScope::Transmissions;
       else refuse("--ptt-scope", "must be activity or transmissions", v);
     }, "activity (default, noise too), transmissions (ID, QSO)")->type_name("WHAT");
  definePttTime(app, o, "--tx-limit", 10, 86400, "seconds", &PttOptions::txLimitSeconds,
                "never keyed longer in one stretch (default: no limit)", "SECONDS");
  definePttTime(app, o, "--tx-rest", 1, 3600, "seconds", &PttOptions::txRestSeconds,
                "at the limit: unkeyed and muted this long (default 10)", "SECONDS");
}

// A problem of options given together, and the option it is said of: a
// configuration file's line is named when that option came from the file.
struct Problem {
  std::string option;
  std::string text;
};

// rigctld's address: HOST, HOST:PORT or [IPV6]:PORT, a port from 1 to 65535.
bool rigctldAddress(const std::string& v) {
  std::string_view host = v, port;
  if (!v.empty() && v.front() == '[') {
    const auto close = v.find(']');
    if (close == std::string::npos || close == 1) return false;
    host = std::string_view(v).substr(1, close - 1);
    const std::string_view after = std::string_view(v).substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    if (!after.empty()) port = after.substr(1);
    if (after.size() == 1) return false;
  } else if (const auto colon = v.find(':'); colon != std::string::npos) {
    // More than one colon is an IPv6 address: its port needs the brackets.
    if (v.find(':', colon + 1) == std::string::npos) {
      host = std::string_view(v).substr(0, colon);
      port = std::string_view(v).substr(colon + 1);
      if (port.empty()) return false;
    }
  }
  if (host.empty()) return false;
  return port.empty() || wholeIn(std::string(port), 1, 65535).has_value();
}

// What the PTT options given together lack, if anything.
std::optional<Problem> pttProblem(const Options& o) {
  const PttOptions& t = o.ptt;
  if (!t.enabled) {
    if (t.firstGiven.empty()) return std::nullopt;
    return Problem{t.firstGiven, t.firstGiven + " needs --ptt KIND"};
  }
  const PttKind k = t.port.kind;
  const PttKindFacts& facts = pttKindFacts(k);
  const std::string kind = std::string("--ptt ") + facts.name;
  const bool cat = facts.rig;
  if (cat && t.port.rigModel == 0) return Problem{"--ptt", kind + " needs --rig-model N"};
  if (!cat && (t.port.rigModel || !t.port.rigPort.empty() || t.port.rigSpeed)) {
    const char* given = t.port.rigModel ? "--rig-model" : !t.port.rigPort.empty() ? "--rig-port" : "--rig-speed";
    return Problem{given, "--rig-model, --rig-port and --rig-speed are for --ptt " + pttKindsWith(&PttKindFacts::rig) +
                              ", not " + kind};
  }
  if (cat && !t.port.port.empty()) return Problem{"--ptt-port", kind + " takes its port as --rig-port, not --ptt-port"};
  if (facts.needsPort && t.port.port.empty()) return Problem{"--ptt", kind + " needs --ptt-port DEVICE"};
  if (k == PttKind::Rigctld && !t.port.port.empty() && !rigctldAddress(t.port.port)) {
    return Problem{"--ptt-port", "--ptt-port of --ptt rigctld must be HOST or HOST:PORT with a port from 1 to 65535 "
                                 "([ADDRESS]:PORT for IPv6), not '" + shownText(t.port.port) + "'"};
  }
  if (t.port.inverted && !facts.inverts) {
    return Problem{"--ptt-invert", "--ptt-invert is for " + pttKindsWith(&PttKindFacts::inverts) + ", not " + kind};
  }
  if (t.port.line >= 0 && !facts.hasLine) {
    return Problem{"--ptt-line", "--ptt-line is for " + pttKindsWith(&PttKindFacts::hasLine) + ", not " + kind};
  }
  if (facts.needsLine && t.port.line < 0) return Problem{"--ptt", kind + " needs --ptt-line OFFSET"};
  if (k == PttKind::Cm108 && (t.port.line == 0 || t.port.line > 8)) {
    return Problem{"--ptt-line", "--ptt-line of a CM108 must be a GPIO number from 1 to 8"};
  }
  if (o.offlineSeconds > 0) return Problem{"--ptt", "--ptt keys a real transmitter: not with --offline"};
  if (o.audio.api == "none") {
    return Problem{"--ptt", "--ptt needs a sound device: no carrier is keyed without sound (--audio-api none)"};
  }
  return std::nullopt;
}

// The problems of options given together that are not the PTT's.
std::optional<Problem> combinationProblem(const Options& o) {
  if (o.deviceTimeout >= 0 && !o.unattended) return Problem{"--device-timeout", "--device-timeout needs --unattended"};
  if (o.setId || o.listDevices || o.inhibit) return std::nullopt;
  if (!o.httpTokenFile.empty() && !o.http) {
    return Problem{"--http-token-file", "--http-token-file needs --http ADDR:PORT"};
  }
  if (o.http && o.offlineSeconds > 0) {
    return Problem{"--http", "--http serves a station in real time: not with --offline"};
  }
  if (o.offlineSeconds > 0 && (!o.unattended || o.recordPath.empty())) {
    return Problem{"--offline", "--offline needs --unattended and --record FILE"};
  }
  if (o.recordPath.empty() && (!o.title.empty() || o.quality)) {
    const char* given = o.title.empty() ? "--quality" : "--title";
    return Problem{given, std::string(given) + " needs --record FILE"};
  }
  if (o.quality && !recordingTakesQuality(*recordingTypeOf(o.recordPath))) {
    return Problem{"--quality", "--quality sets the encoding of .ogg and .mp3 recordings, not of " + o.recordPath};
  }
  if (auto problem = pttProblem(o)) return problem;
  if ((o.toneHz || o.pcTiming) && !o.unattended) {
    const char* given = o.toneHz ? "--tone" : "--pc-timing";
    return Problem{given, std::string(given) +
                              " sets the beacon's keying (--unattended); the interactive program starts from the "
                              "menu's defaults"};
  }
  return std::nullopt;
}

// Options that act once and exit, or name the file itself: never keys of it.
bool fileKey(const std::string& name) {
  for (const char* action : {"help", "version", "list-devices", "init", "set-id", "config", "inhibit", "release"}) {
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
     }, "the output named NAME, or whose description has NAME")->type_name("NAME");
  app.add_flag("--list-devices", o.listDevices, "list every output's name and description, exit");
  app.add_option_function<std::string>("--edge-ms", [&o](const std::string& v) { o.audio.edgeMs = edgeMsOf(v); },
                                       "rise and fall of each tone, 0 to 50 ms (default 2)")->type_name("MS");
  app.add_option_function<std::string>("--level", [&o](const std::string& v) {
       const auto db = parseLevel(v);
       if (!db) refuse("--level", "must be a number of dB from -60 to 0", v);
       o.levelDb = *db;
     }, "output level in dBFS, -60 to 0 (default -6)")->type_name("DB");
  app.add_option_function<std::string>("--waveform", [&o](const std::string& v) {
       const auto w = waveformNamed(v);
       if (!w) refuse("--waveform", "must be " + std::string(kWaveformNames), v);
       o.audio.waveform = *w;
     }, "square (default) or sine, for a transmitter's input")->type_name("SHAPE");
  app.add_option_function<std::string>("--record", [&o](const std::string& v) { o.recordPath = recordPathOf(v); },
                                       "also record all sound to FILE (.wav .flac .ogg .mp3)")->type_name("FILE");
  app.add_option_function<std::string>("--title", [&o](const std::string& v) { o.title = titleOf(v); },
                                       "the recording's title tag")->type_name("TEXT");
  app.add_option_function<std::string>("--quality", [&o](const std::string& v) {
       const auto q = decimalIn(v, 0, 1);
       if (!q) refuse("--quality", "must be a number from 0 (smallest, fastest) to 1 (best)", v);
       o.quality = *q;
     }, ".ogg, .mp3 recording: VBR quality, 0 (small) to 1")->type_name("Q");

  app.add_flag_function("--no-status-row", [&o](std::int64_t n) { o.statusRow = n <= 0; },
                        "leave row 25 to machine notices: no status row");

  // The beacon and its renders.
  app.add_flag("--unattended", o.unattended, "beacon, no terminal: run mode, transmissions to stdout");
  // The log: its file and the form of its records.
  app.add_option_function<std::string>("--log", [&o](const std::string& v) {
       o.logPath = nonEmpty("--log", v, "a file name");
     }, "append a record of each transmission and event to FILE")->type_name("FILE");
  app.add_option_function<std::string>("--log-format", [&o](const std::string& v) {
       const auto format = logFormatNamed(v);
       if (!format) refuse("--log-format", "must be text or json", v);
       o.logFormat = *format;
     }, "the log's records: text (default) or json, one a line")->type_name("FMT");
  app.add_option_function<std::string>("--offline", [&o](const std::string& v) {
       const auto s = parseStationSeconds(v);
       if (!s) refuse("--offline", "must be a number of seconds above 0, at most a year (31622400)", v);
       o.offlineSeconds = *s;
     }, "with --unattended --record: render SECONDS, fast")->type_name("SECONDS");
  app.add_option_function<std::string>("--device-timeout", [&o](const std::string& v) {
       const auto s = wholeIn(v, 0, kMaxDeviceTimeout);
       if (!s) refuse("--device-timeout", "must be a whole number of seconds from 0 (never) to 31622400", v);
       o.deviceTimeout = *s;
     }, "beacon: exit 3 after SECONDS with no device (300)")->type_name("SECONDS");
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

  // The web page and the control operator's switch.
  app.add_option_function<std::string>("--http", [&o](const std::string& v) {
       auto a = parseListenAddress(v);
       if (auto* problem = std::get_if<std::string>(&a)) refuse("--http", *problem, v);
       o.http = std::get<ListenAddress>(a);
     }, "serve the status page at [ADDR:]PORT (PORT: loopback)")->type_name("ADDR:PORT");
  app.add_option_function<std::string>("--http-token-file", [&o](const std::string& v) {
       o.httpTokenFile = nonEmpty("--http-token-file", v, "a file name");
     }, "the control's token (chmod 600); else no control")->type_name("FILE");
  app.add_flag_function("--inhibit", [&o](std::int64_t) { o.inhibit = true; },
                        "hold the transmitter off (unkeyed, muted) in DIR, exit");
  app.add_flag_function("--release", [&o](std::int64_t) { o.inhibit = false; },
                        "let the transmitter in DIR key again, exit");

  // The transmitter's PTT.
  definePttOptions(app, o);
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

// The long names of every option, without "--".
std::vector<std::string> optionNames() {
  Options scratch;
  CLI::App app;
  defineOptions(app, scratch);
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back(name);
  }
  return names;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option name nearest to `name` among those `allowed` takes: a slip of a
// letter or two, or the start of just one name. "" when none is near.
std::string nearestName(std::string_view name, bool (*allowed)(const std::string&)) {
  std::string best;
  std::size_t bestDistance = 3;
  int starting = 0;
  std::string startsWith;
  for (const std::string& candidate : optionNames()) {
    if (!allowed(candidate)) continue;
    const std::size_t d = editDistance(name, candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
    if (name.size() >= 3 && candidate.rfind(name, 0) == 0) {
      ++starting;
      startsWith = candidate;
    }
  }
  if (best.empty() && starting == 1) best = startsWith;
  return best;
}

bool anyOption(const std::string&) { return true; }

// What a file says of a key that no file may hold.
std::string unknownKey(const std::string& key) {
  std::string text = "unknown key '" + key + "'";
  if (key == "config") return text + ": a configuration file cannot name another";
  if (!fileKey(key)) return text + ": --" + key + " acts once and exits, on the command line only";
  const std::string near = nearestName(key, fileKey);
  return near.empty() ? text : text + "; did you mean '" + near + "'?";
}

// One option of a configuration file: its argument and the line it stood on.
struct FileArgument {
  std::string arg;     // "--key=value"
  std::string option;  // "--key"
  std::string where;   // "FILE: line N"
};

// A value the file gave that its option refuses: CLI11 names the option as
// the command line gives it, the file's line says it by its key.
std::string refusedValue(const ConfigEntry& e, const CLI::Error& err) {
  // Only a flag's value is converted by CLI11 itself; every other option checks its own.
  if (dynamic_cast<const CLI::ConversionError*>(&err)) {
    return e.key + ": takes true or false, not '" + shownText(e.value) + "'";
  }
  std::string what = oneLine(err);
  const std::string named = "--" + e.key + ": ";
  if (what.rfind(named, 0) == 0) what.erase(0, named.size());
  return e.key + ": " + what;
}

// The arguments of a configuration file, each checked on its own so that a
// bad one is named with its line; or one line saying what is wrong.
std::variant<std::vector<FileArgument>, std::string> fileArguments(const std::string& path, const std::string& text) {
  const auto parsed = parseConfigText(text);
  if (const auto* problem = std::get_if<std::string>(&parsed)) return path + ": " + *problem;
  std::vector<FileArgument> args;
  for (const ConfigEntry& e : std::get<std::vector<ConfigEntry>>(parsed)) {
    const std::string where = path + ": line " + std::to_string(e.line);
    Options scratch;
    CLI::App app;
    defineOptions(app, scratch);
    CLI::Option* option = nullptr;
    try {
      option = app.get_option("--" + e.key);
    } catch (const CLI::OptionNotFound&) {
    }
    if (!option || !fileKey(e.key)) return where + ": " + unknownKey(e.key);
    const std::string arg = "--" + e.key + "=" + e.value;
    try {
      parseInto(app, {arg});
    } catch (const CLI::Error& err) {
      return where + ": " + refusedValue(e, err);
    }
    args.push_back({arg, "--" + e.key, where});
  }
  return args;
}

// CLI11's refusal of arguments it does not know, with the option meant by
// the first that looks like a slip.
std::string unknownArgument(const CLI::ExtrasError& e) {
  const std::string line = oneLine(e);
  const auto colon = line.find(": ");
  if (colon == std::string::npos) return line;
  std::istringstream words(line.substr(colon + 2));
  std::string arg;
  while (words >> arg) {
    if (arg.rfind("--", 0) != 0) continue;
    const std::string near = nearestName(arg.substr(2, arg.find('=') - 2), anyOption);
    if (!near.empty()) return line + "; did you mean --" + near + "?";
  }
  return line;
}

// The options that act once and exit (or name the file), of which a command
// line gives one, once.
constexpr const char* kActOnce[] = {"--init", "--set-id", "--list-devices", "--inhibit", "--release"};
constexpr const char* kOnce[] = {"--init", "--set-id", "--config"};

std::string actOnceProblem(const CLI::App& app) {
  for (const char* name : kOnce) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 1) {
      const auto& given = option->results();
      return std::string(name) + " is given twice, '" + shownText(given[given.size() - 2]) + "' and '" +
             shownText(given.back()) + "': give it once";
    }
  }
  std::vector<std::string> acting;
  for (const char* name : kActOnce) {
    if (app.get_option(name)->count() > 0) acting.push_back(name);
  }
  if (acting.size() > 1) return acting[0] + " and " + acting[1] + " each act once and exit: give one of them";
  return {};
}

std::variant<Options, std::string> parseAll(const std::vector<std::string>& args, const ConfigReader& reader) {
  // The command line alone first: it names the file, and says whether this is the beacon.
  Options o;
  std::vector<std::string> onCommandLine;
  try {
    CLI::App app;
    defineOptions(app, o);
    parseInto(app, args);
    if (o.help || o.version) return o;
    if (std::string problem = actOnceProblem(app); !problem.empty()) return problem;
    for (const CLI::Option* option : app.get_options()) {
      if (option->count() > 0) onCommandLine.push_back("--" + option->get_lnames().front());
    }
  } catch (const CLI::ExtrasError& e) {
    return unknownArgument(e);
  } catch (const CLI::Error& e) {
    return oneLine(e);
  }
  if (!o.initDir.empty()) return o;

  std::vector<std::string> all;
  std::map<std::string, std::string> fileLines;  // option -> the file's line that gave it
  const bool named = !o.configPath.empty();
  const std::string path = named ? o.configPath : o.unattended ? kDefaultConfigPath : "";
  if (!path.empty() && reader) {
    const ConfigRead read = reader(path);
    if (!read.error.empty()) return read.error;
    if (!read.exists && named) return "cannot read " + path + ": " + std::strerror(ENOENT);
    if (read.exists) {
      auto fileArgs = fileArguments(path, read.text);
      if (const auto* problem = std::get_if<std::string>(&fileArgs)) return *problem;
      for (const FileArgument& a : std::get<std::vector<FileArgument>>(fileArgs)) {
        all.push_back(a.arg);
        fileLines[a.option] = a.where;
      }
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
  if (auto problem = combinationProblem(o)) {
    // Said of the file's line when the option came from the file alone.
    const auto line = fileLines.find(problem->option);
    const bool fromFile = line != fileLines.end() &&
                          std::find(onCommandLine.begin(), onCommandLine.end(), problem->option) == onCommandLine.end();
    return fromFile ? line->second + ": " + problem->text : problem->text;
  }
  if (o.unattended) o.audio.deviceTimeout = std::chrono::seconds(o.deviceTimeout >= 0 ? o.deviceTimeout : kDefaultDeviceTimeout);
  return o;
}

}  // namespace

ConfigRead readConfigFile(const std::string& path) {
  const SmallFile f = readSmallFile(path, kMaxConfigBytes);
  ConfigRead r;
  r.exists = f.exists;
  r.text = f.bytes;
  if (!f.problem.empty()) r.error = "cannot read " + path + ": " + f.problem;
  return r;
}

std::variant<Options, std::string> parseOptions(const std::vector<std::string>& args, const ConfigReader& reader) {
  auto parsed = parseAll(args, reader);
  // Whatever part of the line came from the file or the command line, the
  // terminal shows it as text.
  if (auto* problem = std::get_if<std::string>(&parsed)) *problem = shownText(*problem, kMessageBytes);
  return parsed;
}

std::string optionsHelp() {
  Options scratch;
  CLI::App app("Morse code practice station. Started with no options it shows its menu.", "cwstation");
  defineOptions(app, scratch);
  app.footer("Every option but the ones that exit can stand in the configuration file as\n"
             "`name = value` (flags: `name = true`); the command line overrides the file.\n"
             "SIGUSR1 makes the program reopen its log (for logrotate).\n"
             "\n"
             "Exit status: 0 ended by Escape or F10, or the beacon by SIGTERM, SIGINT or\n"
             "SIGHUP; 1 a file or a device failed (the ID, PTT, recording, log, standard\n"
             "output, terminal); 2 a bad command line or configuration file, or no terminal;\n"
             "3 the beacon's sound device stayed away; 128+N the interactive program ended\n"
             "by signal N.\n"
             "\n"
             "The keys, files and the beacon's set-up: man cwstation (cwstation(1)).");
  return app.help();
}

Command commandOf(const Options& o) {
  if (o.help) return Command::Help;
  if (o.version) return Command::Version;
  if (!o.initDir.empty()) return Command::Init;
  if (o.setId) return Command::SetId;
  if (o.inhibit) return Command::Inhibit;
  if (o.listDevices) return Command::ListDevices;
  if (o.unattended) return Command::Beacon;
  return Command::Interactive;
}

}  // namespace cw
