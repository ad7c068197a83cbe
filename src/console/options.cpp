// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <optional>
#include <string_view>

#include "console/config_file.h"
#include "console/offline.h"
#include "console/settings_screens.h"
#include "keyer/station_settings.h"
#include "platform/sound/sound_recorder.h"
#include "platform/line_input.h"

namespace cw {

namespace {

// Being noreturn lets callers dereference an optional right after the test that led here. The
// rejected value is quoted at the end, so 600 given to --ptt-line reads "must be a GPIO number or
// line offset, 0 to 511, not '600'".
[[noreturn]] void refuse(const std::string& name, const std::string& why, const std::string& value) {
  throw CLI::ValidationError(name, why + ", not '" + value + "'");
}

// `what` completes the phrase "needs ...". The value is handed back so that a callback can check
// and store it in one statement; titleOf and recordPathOf call it for the check alone.
std::string nonEmpty(const std::string& name, const std::string& v, const char* what) {
  if (v.empty()) throw CLI::ValidationError(name, std::string("needs ") + what);
  return v;
}

double edgeMsOf(const std::string& v) {
  double ms = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
  // from_chars ignores the locale that programMain sets, so the decimal sign is a point
  // everywhere. It stops at the first character it cannot use, hence the test of `end`: "2ms" is
  // refused. It also reads "nan", which would pass both range comparisons, so isfinite has to
  // catch it.
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(ms) || ms < 0 || ms > 50) {
    refuse("--edge-ms", "must be a number of milliseconds from 0 to 50", v);
  }
  return ms;
}

std::string titleOf(const std::string& v) {
  nonEmpty("--title", v, "a text");
  const bool control = std::any_of(v.begin(), v.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters, refusing UTF-8 titles. The limit below is in bytes too: an é in UTF-8
    // uses two of them.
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

// Refused in two steps with the same text: first what does not read as a 16-bit number, then a
// number that cannot be sounded as a tone.
std::int16_t toneOf(const std::string& v) {
  const std::int16_t hz = menuNumberOf("--tone", v, kToneRefusal);
  if (!soundableToneHz(hz)) refuse("--tone", kToneRefusal, v);
  return hz;
}

std::int16_t pcTimingOf(const std::string& v) {
  StationSettings defaults;
  setDefaults(defaults);
  // The lower bound is computed from the default settings, so it does not depend on the other
  // options given or on their order. The same bound goes into the refusal text, which keeps the
  // message and the test in step.
  const std::int16_t lowest = lowestSoundablePcTiming(defaults);
  const std::int16_t timing = menuNumberOf("--pc-timing", v, pcTimingRefusal(lowest));
  if (timing < lowest) refuse("--pc-timing", pcTimingRefusal(lowest), v);
  return timing;
}

// --- the transmitter's PTT ----------------------------------------------------

// A decimal number from lo to hi, or nothing.
std::optional<double> decimalIn(const std::string& v, double lo, double hi) {
  double x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // Both bounds are allowed values. isfinite is needed for "nan", which compares false with lo and
  // with hi and would otherwise be returned as a good number.
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || !std::isfinite(x) || x < lo || x > hi) {
    return std::nullopt;
  }
  return x;
}

// A whole number from lo to hi, or nothing.
std::optional<int> wholeIn(const std::string& v, int lo, int hi) {
  int x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // The whole text must be used up: "1.5" stops at the point and "+5" at the sign, so both give
  // nothing. A number too large for int sets ec and gives nothing as well.
  if (v.empty() || ec != std::errc{} || end != v.data() + v.size() || x < lo || x > hi) return std::nullopt;
  return x;
}

// Keeps the name from the first call only. It lets pttProblem name an option that was given
// without a kind: --ptt-lead 20 alone ends as "--ptt-lead needs --ptt KIND".
void pttGiven(Options& o, const char* name) {
  if (o.ptt.firstGiven.empty()) o.ptt.firstGiven = name;
}

// The PTT's options, one block: the kind, its port, the keying times.
void definePttOptions(CLI::App& app, Options& o) {
  app.add_option_function<std::string>("--ptt", [&o](const std::string& v) {
       const auto kind = pttKindNamed(v);
       if (!kind) refuse("--ptt", "must be cat, rts, dtr, cm108, gpio or rigctld", v);
       // Only --ptt switches keying on. The other options here store their values whether or not a
       // kind is known, so they can come in any order; pttProblem judges the combination after
       // parsing.
       o.ptt.enabled = true;
       o.ptt.port.kind = *kind;
     }, "key the PTT by cat, rts, dtr, cm108, gpio or rigctld")->type_name("KIND");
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
       // The callback also runs for `--ptt-invert=false`, with a count that is not positive, so
       // the sign decides and not the mere call.
       o.ptt.port.inverted = n > 0;
     }, "rts, dtr, gpio: inverted, the line active when unkeyed");
  app.add_option_function<std::string>("--ptt-line", [&o](const std::string& v) {
       pttGiven(o, "--ptt-line");
       // This range covers both kinds that use a line, because the kind may not be known yet.
       // pttProblem narrows it to 1 to 8 for cm108.
       const auto n = wholeIn(v, 0, 511);
       if (!n) refuse("--ptt-line", "must be a GPIO number or line offset, 0 to 511", v);
       o.ptt.port.line = *n;
     }, "cm108: GPIO number (default 3); gpio: the line's offset")->type_name("N");
  app.add_option_function<std::string>("--ptt-lead", [&o](const std::string& v) {
       pttGiven(o, "--ptt-lead");
       const auto ms = decimalIn(v, 0, 2000);
       if (!ms) refuse("--ptt-lead", "must be a number of milliseconds from 0 to 2000", v);
       o.ptt.leadMs = *ms;
     }, "keyed this long before the first sound (default 50)")->type_name("MS");
  app.add_option_function<std::string>("--ptt-tail", [&o](const std::string& v) {
       pttGiven(o, "--ptt-tail");
       const auto ms = decimalIn(v, 0, 2000);
       if (!ms) refuse("--ptt-tail", "must be a number of milliseconds from 0 to 2000", v);
       o.ptt.tailMs = *ms;
     }, "unkeyed this long after the last sound (default 50)")->type_name("MS");
  app.add_option_function<std::string>("--ptt-scope", [&o](const std::string& v) {
       pttGiven(o, "--ptt-scope");
       if (v == "activity") o.ptt.scope = KeyingScope::Activity;
       else if (v == "transmissions") o.ptt.scope = KeyingScope::Transmissions;
       else refuse("--ptt-scope", "must be activity or transmissions", v);
     }, "activity (default, noise too), transmissions (ID, QSO)")->type_name("WHAT");
  app.add_option_function<std::string>("--tx-limit", [&o](const std::string& v) {
       pttGiven(o, "--tx-limit");
       const auto s = decimalIn(v, 10, 86400);
       if (!s) refuse("--tx-limit", "must be a number of seconds from 10 to 86400", v);
       o.ptt.txLimitSeconds = *s;
     }, "never keyed longer in one stretch (default: no limit)")->type_name("SECONDS");
  app.add_option_function<std::string>("--tx-rest", [&o](const std::string& v) {
       pttGiven(o, "--tx-rest");
       const auto s = decimalIn(v, 1, 3600);
       if (!s) refuse("--tx-rest", "must be a number of seconds from 1 to 3600", v);
       o.ptt.txRestSeconds = *s;
     }, "at the limit: unkeyed and muted this long (default 10)")->type_name("SECONDS");
}

// What the PTT options given together lack, or "".
std::string pttProblem(const Options& o) {
  const PttOptions& t = o.ptt;
  // Without --ptt nothing else is checked: either no PTT option was given, which is fine, or the
  // first one noted is reported as lacking its kind.
  if (!t.enabled) return t.firstGiven.empty() ? "" : t.firstGiven + " needs --ptt KIND";
  const PttKind k = t.port.kind;
  const std::string kind = std::string("--ptt ") + pttKindName(k);
  const bool cat = k == PttKind::Cat;
  // 0 can stand for "not given" because --rig-model accepts only numbers from 1 up. The next test
  // relies on the same for rigSpeed, whose lowest accepted value is 50.
  if (cat && t.port.rigModel == 0) return kind + " needs --rig-model N";
  if (!cat && (t.port.rigModel || !t.port.rigPort.empty() || t.port.rigSpeed)) {
    return "--rig-model, --rig-port and --rig-speed are for --ptt cat, not " + kind;
  }
  if (cat && !t.port.port.empty()) return kind + " takes its port as --rig-port, not --ptt-port";
  // gpio and rigctld are left out on purpose of this test: both may go without --ptt-port.
  if ((k == PttKind::Rts || k == PttKind::Dtr || k == PttKind::Cm108) && t.port.port.empty()) {
    return kind + " needs --ptt-port DEVICE";
  }
  if (t.port.inverted && k != PttKind::Rts && k != PttKind::Dtr && k != PttKind::Gpio) {
    return "--ptt-invert is for rts, dtr and gpio, not " + kind;
  }
  // A negative line means that --ptt-line was not given, since the option itself accepts only 0
  // and above.
  if (t.port.line >= 0 && k != PttKind::Cm108 && k != PttKind::Gpio) {
    return "--ptt-line is for cm108 and gpio, not " + kind;
  }
  if (k == PttKind::Gpio && t.port.line < 0) return kind + " needs --ptt-line OFFSET";
  // For cm108, 0 and 9 are refused here, while a line not given is negative, passes both
  // comparisons and leaves the default in force. gpio has no such default, so the test above
  // demands an offset.
  if (k == PttKind::Cm108 && (t.port.line == 0 || t.port.line > 8)) {
    return "--ptt-line of a CM108 must be a GPIO number from 1 to 8";
  }
  if (o.offlineSeconds > 0) return "--ptt keys a real transmitter: not with --offline";
  if (o.audio.api == "none") return "--ptt needs a sound device: no carrier is keyed without sound (--audio-api none)";
  return {};
}

// Options that act once and exit, or name the file itself: never keys of it.
bool fileKey(const std::string& name) {
  // Names stand here without their dashes, as they are written in the configuration file. A new
  // option that acts once and exits must be added to this list, or a file could set it. Refusing
  // "config" also keeps one file from naming another.
  for (const char* action : {"help", "version", "list-devices", "init", "set-id", "config"}) {
    if (name == action) return false;
  }
  return true;
}

// Every option, stored into `o`. A value that is not good throws CLI11's
// ValidationError, which names the option.
void defineOptions(CLI::App& app, Options& o) {
  // Called with no arguments, this removes CLI11's built-in help flag. Otherwise the -h,--help
  // defined at the end would clash with it, and help would arrive as an exception instead of as
  // o.help.
  app.set_help_flag();
  // Must come before the options are added, since each takes these defaults when it is created.
  // TakeLast is what lets the command line override the file: parseOptions puts the file's
  // arguments first, so tone 600 there and --tone 800 on the command line give 800.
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
  // Bound directly to a field of `o`, as the callbacks are by reference, so `o` must outlive every
  // parse by this app.
  app.add_flag("--list-devices", o.listDevices, "list every output's name and description, exit");
  app.add_option_function<std::string>("--edge-ms", [&o](const std::string& v) { o.audio.edgeMs = edgeMsOf(v); },
                                       "rise and fall of each tone, 0 to 50 ms (default 2)")->type_name("MS");
  app.add_option_function<std::string>("--level", [&o](const std::string& v) {
       const auto db = parseLevel(v);
       if (!db) refuse("--level", "must be a number of dB from -60 to 0", v);
       // Only the decibels are stored; parseOptions turns them into audio.gain after the last
       // parse, which also covers the default level.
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

  // The meaning is turned round: a positive count hides the row, and `--no-status-row=false`
  // leaves it on.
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
       // 0 is a real choice, to wait without end, so it cannot also mean "not given"; parseOptions
       // uses a negative deviceTimeout for that.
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
  // Unlike the other text options, the text is not checked here but stored as it came.
  app.add_option_function<std::string>("--set-id", [&o](const std::string& v) { o.setId = v; },
                                       "write TEXT as the station ID (IDERDAT.DAT), exit")->type_name("TEXT");
  app.add_option_function<std::string>("--init", [&o](const std::string& v) {
       o.initDir = nonEmpty("--init", v, "a directory");
     }, "lay the practice files into DIR (none replaced), exit")->type_name("DIR");

  // The transmitter's PTT.
  definePttOptions(app, o);
  app.add_flag("-h,--help", o.help, "list the options and exit");
  app.add_flag("-V,--version", o.version, "print the versions and exit");
}

// CLI11 reads its arguments last first.
void parseInto(CLI::App& app, std::vector<std::string> args) {
  // Works on its own copy, because reversing changes the list and parseOptions needs its arguments
  // again for the second pass.
  std::reverse(args.begin(), args.end());
  app.parse(args);
}

// One line of CLI11's, without its trailing line end.
std::string oneLine(const CLI::Error& e) {
  std::string what = e.what();
  while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
  // Line ends inside the message become spaces, so that the caller can print it as one line after
  // its own prefix.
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
    // A fresh app and scratch options for each entry: the values are thrown away and only the
    // verdict counts. Rules between options are not tested here, since the command line may still
    // supply what the file lacks.
    Options scratch;
    CLI::App app;
    defineOptions(app, scratch);
    CLI::Option* option = nullptr;
    try {
      option = app.get_option("--" + e.key);
    } catch (const CLI::OptionNotFound&) {
    }
    // A key that exists as an option but may not stand in a file, such as "version", gets the same
    // answer as a misspelt one.
    if (!option || !fileKey(e.key)) return where + "unknown key '" + e.key + "'";
    // Name and value are joined into one argument, so that a value beginning with a dash is not
    // taken for another option: `level = -12` becomes --level=-12. The form also lets a flag carry
    // true or false.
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
    // A missing file is reported by `exists` alone, with no error text, because only the caller
    // knows whether it was required. Other failures to open, such as a lack of permission, count
    // as existing and carry an error.
    r.exists = errno != ENOENT;
    if (r.exists) r.error = "cannot read " + path + ": " + std::strerror(errno);
    return r;
  }
  r.exists = true;
  std::ostringstream text;
  // For an empty file this sets the fail state of `text`, not of `in`, so the result is empty text
  // and no error.
  text << in.rdbuf();
  if (in.bad()) r.error = "cannot read " + path;
  r.text = text.str();
  return r;
}

// Parses twice. The first pass over `args` finds the configuration file; the second reads the
// file's arguments followed by `args` into fresh options. The rules between options are checked
// only after that, on the merged result, so a file and the command line can complete each other.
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
  // Returned before the file is looked for, so a broken configuration file cannot stop --help,
  // --version or --init.
  if (o.help || o.version || !o.initDir.empty()) return o;

  std::vector<std::string> all;
  const bool named = !o.configPath.empty();
  // The default file is used only when the command line itself asks for the beacon; an interactive
  // start without --config reads no file.
  const std::string path = named ? o.configPath : o.unattended ? kDefaultConfigPath : "";
  if (!path.empty() && reader) {
    const ConfigRead read = reader(path);
    if (!read.error.empty()) return read.error;
    // Only a file named with --config has to exist. A missing default file leaves `all` empty and
    // the command line stands alone.
    if (!read.exists && named) return "cannot read " + path + ": " + std::strerror(ENOENT);
    if (read.exists) {
      auto fileArgs = fileArguments(path, read.text);
      if (const auto* problem = std::get_if<std::string>(&fileArgs)) return *problem;
      all = std::move(std::get<std::vector<std::string>>(fileArgs));
    }
  }
  // The command line goes last, and this order is what gives it precedence over the file.
  all.insert(all.end(), args.begin(), args.end());
  // Starts again from the defaults, so that nothing noted in the first pass, such as
  // ptt.firstGiven, is carried into the second.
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
  if (o.deviceTimeout >= 0 && !o.unattended) return std::string("--device-timeout needs --unattended");
  // A timeout of 0 is passed on as 0 seconds, and only a negative one, not given, is replaced by
  // the default.
  if (o.unattended) o.audio.deviceTimeout = std::chrono::seconds(o.deviceTimeout >= 0 ? o.deviceTimeout : kDefaultDeviceTimeout);
  // These act once and exit, so the rules below, which concern a running station, are not applied
  // to them.
  if (o.setId || o.listDevices) return o;
  if (o.offlineSeconds > 0 && (!o.unattended || o.recordPath.empty())) {
    return std::string("--offline needs --unattended and --record FILE");
  }
  if (o.recordPath.empty() && (!o.title.empty() || o.quality)) {
    return std::string(o.title.empty() ? "--quality" : "--title") + " needs --record FILE";
  }
  // The dereference relies on two earlier steps: a quality without a recording was refused just
  // above, and recordPathOf accepted only names whose type is known.
  if (o.quality && !recordingTakesQuality(*recordingTypeOf(o.recordPath))) {
    return "--quality sets the encoding of .ogg and .mp3 recordings, not of " + o.recordPath;
  }
  if (std::string problem = pttProblem(o); !problem.empty()) return problem;
  if ((o.toneHz || o.pcTiming) && !o.unattended) {
    return std::string(o.toneHz ? "--tone" : "--pc-timing") +
           " sets the beacon's keying (--unattended); the interactive program starts from the menu's defaults";
  }
  return o;
}

std::string optionsHelp() {
  // Nothing is parsed into `scratch`; it only gives defineOptions something to bind to. Using the
  // same definitions as the parser keeps the listed options equal to the accepted ones.
  Options scratch;
  CLI::App app("Morse code practice station. Started with no options it shows its menu.", "cwstation");
  defineOptions(app, scratch);
  app.footer("Every option but the ones that exit can stand in the configuration file as\n"
             "`name = value` (flags: `name = true`); the command line overrides the file.");
  return app.help();
}

}  // namespace cw
