// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/options.h"

#include <gtest/gtest.h>

#include <chrono>

#include <map>
#include <sstream>

#include "console/config_file.h"

namespace cw {
namespace {

// Configuration files by name; a name not here does not exist.
struct Files {
  std::map<std::string, std::string> texts;
  std::vector<std::string> read;  // the names asked for, in order
  ConfigReader reader() {
    return [this](const std::string& path) {
      read.push_back(path);
      const auto it = texts.find(path);
      return it == texts.end() ? ConfigRead{} : ConfigRead{true, it->second, ""};
    };
  }
};

std::variant<Options, std::string> parse(const std::vector<std::string>& args, Files* files = nullptr) {
  static Files none;
  return parseOptions(args, (files ? *files : none).reader());
}

Options ok(const std::vector<std::string>& args, Files* files = nullptr) {
  auto r = parse(args, files);
  if (auto* why = std::get_if<std::string>(&r)) ADD_FAILURE() << why->c_str();
  return std::holds_alternative<Options>(r) ? std::get<Options>(r) : Options{};
}

std::string refused(const std::vector<std::string>& args, Files* files = nullptr) {
  auto r = parse(args, files);
  if (std::holds_alternative<Options>(r)) {
    ADD_FAILURE() << "accepted: " << (args.empty() ? "" : args[0]);
    return {};
  }
  return std::get<std::string>(r);
}

TEST(Options, WithoutAnyTheStationRunsAsTheOperatorKnowsIt) {
  Files files;
  const Options o = ok({}, &files);
  EXPECT_EQ(o.audio.api, "");
  EXPECT_EQ(o.audio.device, "");
  EXPECT_DOUBLE_EQ(o.audio.edgeMs, 2.0);
  EXPECT_DOUBLE_EQ(o.levelDb, -6.0);
  EXPECT_NEAR(o.audio.gain, 0.501187, 1e-6);
  EXPECT_EQ(o.recordPath, "");
  EXPECT_FALSE(o.listDevices || o.unattended || o.help || o.version);
  EXPECT_EQ(o.logPath, "");
  EXPECT_EQ(o.offlineSeconds, 0);
  EXPECT_EQ(o.dir, "");
  EXPECT_FALSE(o.toneHz || o.pcTiming || o.setId);
  EXPECT_TRUE(o.statusRow);
  EXPECT_TRUE(files.read.empty()) << "the interactive program reads no configuration file by itself";
}

TEST(Options, Accepted) {
  struct Case {
    std::vector<std::string> args;
    void (*check)(const Options&);
  };
  const Case cases[] = {
      {{"--audio-api", "none"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "none"); }},
      {{"--audio-api=jack"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "jack"); }},
      {{"--audio-api", "pulse", "--audio-api", "alsa"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "alsa"); }},
      {{"--device", "USB Audio"}, [](const Options& o) { EXPECT_EQ(o.audio.device, "USB Audio"); }},
      {{"--device=--list-devices"}, [](const Options& o) {
         EXPECT_EQ(o.audio.device, "--list-devices");
         EXPECT_FALSE(o.listDevices);
       }},
      {{"--list-devices"}, [](const Options& o) { EXPECT_TRUE(o.listDevices); }},
      {{"--edge-ms", "0"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 0.0); }},
      {{"--edge-ms=4.5"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 4.5); }},
      {{"--level", "-20"}, [](const Options& o) { EXPECT_NEAR(o.audio.gain, 0.1, 1e-12); }},
      {{"--level=0"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.gain, 1.0); }},
      {{"--level", "-60"}, [](const Options& o) { EXPECT_NEAR(o.audio.gain, 0.001, 1e-12); }},
      {{"--record=a=b.flac"}, [](const Options& o) { EXPECT_EQ(o.recordPath, "a=b.flac"); }},
      {{"--record", "dir.x/A.WAV"}, [](const Options& o) { EXPECT_EQ(o.recordPath, "dir.x/A.WAV"); }},
      {{"--unattended", "--log", "/var/log/cw.log"}, [](const Options& o) {
         EXPECT_TRUE(o.unattended);
         EXPECT_EQ(o.logPath, "/var/log/cw.log");
       }},
      {{"--log", "t.log"}, [](const Options& o) { EXPECT_EQ(o.logFormat, LogFormat::Text); }},
      {{"--log", "t.log", "--log-format", "json"}, [](const Options& o) { EXPECT_EQ(o.logFormat, LogFormat::Json); }},
      {{"--log-format=json", "--log", "t.log", "--log-format", "text"},
       [](const Options& o) { EXPECT_EQ(o.logFormat, LogFormat::Text); }},
      {{"--offline", "3600", "--record", "a.oga", "--unattended"}, [](const Options& o) {
         EXPECT_DOUBLE_EQ(o.offlineSeconds, 3600);
         EXPECT_EQ(o.recordPath, "a.oga");
       }},
      {{"--init", "station"}, [](const Options& o) { EXPECT_EQ(o.initDir, "station"); }},
      {{"--dir", "/srv/beacon"}, [](const Options& o) { EXPECT_EQ(o.dir, "/srv/beacon"); }},
      {{"--set-id", "DE LA1BRK"}, [](const Options& o) { EXPECT_EQ(o.setId, "DE LA1BRK"); }},
      // The beacon's keying, by the menu screens' number rules.
      {{"--unattended", "--tone", "700"}, [](const Options& o) { EXPECT_EQ(o.toneHz, 700); }},
      {{"--unattended", "--tone", "0"}, [](const Options& o) { EXPECT_EQ(o.toneHz, 0); }},
      {{"--unattended", "--tone", "37"}, [](const Options& o) { EXPECT_EQ(o.toneHz, 37); }},
      {{"--unattended", "--tone", "440.5"}, [](const Options& o) { EXPECT_EQ(o.toneHz, 440); }},
      {{"--unattended", "--pc-timing", "100"}, [](const Options& o) { EXPECT_EQ(o.pcTiming, 100); }},
      {{"--unattended", "--pc-timing", "-4"}, [](const Options& o) { EXPECT_EQ(o.pcTiming, -4); }},
      {{"--unattended", "--pc-timing", "0"}, [](const Options& o) { EXPECT_EQ(o.pcTiming, 0); }},
      // --help and --version answer whatever else is on the line.
      {{"--offline", "5", "--help"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"-h"}, [](const Options& o) { EXPECT_TRUE(o.help); }},
      {{"--version", "--offline", "5"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
      {{"-V"}, [](const Options& o) { EXPECT_TRUE(o.version); }},
      {{"--no-status-row"}, [](const Options& o) { EXPECT_FALSE(o.statusRow); }},
      {{"--no-status-row=false"}, [](const Options& o) { EXPECT_TRUE(o.statusRow); }},
      // A beacon gives up on a lost device after 300 s unless told; 0 waits for ever.
      {{"--unattended"}, [](const Options& o) { EXPECT_EQ(o.audio.deviceTimeout, std::chrono::seconds(300)); }},
      {{"--unattended", "--device-timeout", "0"},
       [](const Options& o) { EXPECT_EQ(o.audio.deviceTimeout, std::chrono::seconds(0)); }},
      {{"--device-timeout=45", "--unattended"},
       [](const Options& o) { EXPECT_EQ(o.audio.deviceTimeout, std::chrono::seconds(45)); }},
      {{"--audio-api", "none"}, [](const Options& o) { EXPECT_EQ(o.audio.deviceTimeout, std::chrono::seconds(0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    c.check(ok(c.args));
  }
}

TEST(Options, RefusedWithOneLineSayingWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "The following argument was not expected: --bogus"},
      {{"station"}, "The following argument was not expected: station"},
      {{"--audio-api"}, "--audio-api: 1 required NAME missing"},
      {{"--audio-api", "oss"}, "--audio-api: must be pulse, alsa, jack or none, not 'oss'"},
      {{"--audio-api", "NONE"}, "--audio-api: must be pulse, alsa, jack or none, not 'NONE'"},
      {{"--device="}, "--device: 1 required NAME missing"},
      {{"--edge-ms", "51"}, "--edge-ms: must be a number of milliseconds from 0 to 50, not '51'"},
      {{"--edge-ms", "-1"}, "--edge-ms: must be a number of milliseconds from 0 to 50, not '-1'"},
      {{"--edge-ms", "2ms"}, "--edge-ms: must be a number of milliseconds from 0 to 50, not '2ms'"},
      {{"--edge-ms=nan"}, "--edge-ms: must be a number of milliseconds from 0 to 50, not 'nan'"},
      {{"--level", "3"}, "--level: must be a number of dB from -60 to 0, not '3'"},
      {{"--level", "loud"}, "--level: must be a number of dB from -60 to 0, not 'loud'"},
      {{"--record="}, "--record: 1 required FILE missing"},
      {{"--record", "out.xyz"}, "--record: needs a name ending in .wav, .flac, .ogg or .mp3, not 'out.xyz'"},
      {{"--record", "my.wav/out"}, "--record: needs a name ending in .wav, .flac, .ogg or .mp3, not 'my.wav/out'"},
      {{"--log="}, "--log: 1 required FILE missing"},
      {{"--log", "t.log", "--log-format", "JSON"}, "--log-format: must be text or json, not 'JSON'"},
      {{"--log", "t.log", "--log-format", "csv"}, "--log-format: must be text or json, not 'csv'"},
      {{"--log", "t.log", "--log-format"}, "--log-format: 1 required FMT missing"},
      {{"--init="}, "--init: 1 required DIR missing"},
      {{"--dir="}, "--dir: 1 required DIR missing"},
      {{"--offline", "60"}, "--offline needs --unattended and --record FILE"},
      {{"--offline", "60", "--unattended"}, "--offline needs --unattended and --record FILE"},
      {{"--offline", "0", "--unattended", "--record", "a.wav"},
       "--offline: must be a number of seconds above 0, at most a year (31622400), not '0'"},
      {{"--unattended", "--tone", "36"}, "--tone: Tone must be 0 (silent) or from 37 to 32767 Hz, not '36'"},
      {{"--unattended", "--tone", "-1"}, "--tone: Tone must be 0 (silent) or from 37 to 32767 Hz, not '-1'"},
      {{"--unattended", "--tone", "32768"}, "--tone: Tone must be 0 (silent) or from 37 to 32767 Hz, not '32768'"},
      {{"--unattended", "--tone", "A"}, "--tone: Tone must be 0 (silent) or from 37 to 32767 Hz, not 'A'"},
      {{"--unattended", "--tone="}, "--tone: 1 required HZ missing"},
      {{"--unattended", "--pc-timing", "-5"}, "--pc-timing: PC Timing must be from -4 to 32767, not '-5'"},
      {{"--unattended", "--pc-timing", "40000"}, "--pc-timing: PC Timing must be from -4 to 32767, not '40000'"},
      {{"--tone", "700"},
       "--tone sets the beacon's keying (--unattended); the interactive program starts from the menu's defaults"},
      {{"--pc-timing", "70"},
       "--pc-timing sets the beacon's keying (--unattended); the interactive program starts from the menu's defaults"},
      {{"--device-timeout", "60"}, "--device-timeout needs --unattended"},
      {{"--unattended", "--device-timeout", "-1"},
       "--device-timeout: must be a whole number of seconds from 0 (never) to 31622400, not '-1'"},
      {{"--unattended", "--device-timeout", "1.5"},
       "--device-timeout: must be a whole number of seconds from 0 (never) to 31622400, not '1.5'"},
      {{"--unattended", "--device-timeout", "31622401"},
       "--device-timeout: must be a whole number of seconds from 0 (never) to 31622400, not '31622401'"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.args), c.error);
}

// What a PTT option needs beside it to parse: the kind it belongs to.
std::vector<std::string> pttCompanions(const std::string& name) {
  if (name.rfind("--rig-", 0) == 0) return {"--ptt", "cat", "--rig-model", "1"};
  if (name == "--ptt-invert") return {"--ptt", "rts", "--ptt-port", "/dev/ttyS0"};
  if (name == "--ptt-line") return {"--ptt", "gpio"};
  if (name != "--ptt" && (name.rfind("--ptt-", 0) == 0 || name.rfind("--tx-", 0) == 0)) return {"--ptt", "rigctld"};
  return {};
}

TEST(Options, HelpListsEveryOptionOnOneShortLineAndEachOneParses) {
  const std::string help = optionsHelp();
  std::istringstream in(help);
  std::string line;
  std::vector<std::string> named;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    const auto dash = line.find("--");
    if (line.rfind("  -", 0) != 0 || dash == std::string::npos) continue;
    std::istringstream words(line.substr(dash));
    std::string name, value;
    words >> name >> value;
    named.push_back(name);
    std::vector<std::string> args{name};
    const bool takesValue = !value.empty() && std::isupper(static_cast<unsigned char>(value[0]));
    const std::map<std::string, std::string> sample = {
        {"--audio-api", "none"}, {"--level", "-6"}, {"--record", "a.wav"}, {"--tone", "600"},
        {"--ptt", "rigctld"},    {"--rig-speed", "9600"}, {"--tx-limit", "60"}, {"--ptt-scope", "activity"}, {"--log-format", "json"}};
    if (takesValue) args.push_back(sample.count(name) ? sample.at(name) : "5");
    if (name == "--offline") args.insert(args.end(), {"--record", "a.wav"});
    // The PTT's options with the kind they belong to.
    const auto ptt = pttCompanions(name);
    args.insert(args.end(), ptt.begin(), ptt.end());
    if (name != "--config") args.push_back("--unattended");
    Files files;
    files.texts["5"] = "";
    EXPECT_TRUE(std::holds_alternative<Options>(parse(args, &files))) << line;
  }
  for (const char* opt : {"--audio-api", "--device", "--list-devices", "--edge-ms", "--level", "--record",
                          "--unattended", "--log", "--log-format", "--offline", "--tone", "--pc-timing", "--dir", "--config",
                          "--set-id", "--init", "--no-status-row", "--help", "--version", "--ptt", "--rig-model",
                          "--rig-port", "--rig-speed", "--ptt-port", "--ptt-invert", "--ptt-line", "--ptt-lead",
                          "--ptt-tail", "--ptt-scope", "--tx-limit", "--tx-rest", "--device-timeout"}) {
    EXPECT_NE(std::find(named.begin(), named.end(), opt), named.end()) << opt << " missing from --help";
  }
}

TEST(ConfigText, KeysValuesCommentsAndQuotes) {
  const auto parsed = parseConfigText(
      "# the club's beacon\n"
      "\n"
      "device = Null Output\r\n"
      "  level=-12  \n"
      "; old: tone = 800\n"
      "set-id = \"  DE TEST  \"\n"
      "unattended = true\n"
      "log =\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ConfigEntry>>(parsed)) << std::get<std::string>(parsed);
  const auto& e = std::get<std::vector<ConfigEntry>>(parsed);
  ASSERT_EQ(e.size(), 5u);
  const ConfigEntry expected[] = {
      {3, "device", "Null Output"}, {4, "level", "-12"}, {6, "set-id", "  DE TEST  "}, {7, "unattended", "true"},
      {8, "log", ""}};
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].line, expected[i].line);
    EXPECT_EQ(e[i].key, expected[i].key);
    EXPECT_EQ(e[i].value, expected[i].value);
  }
}

TEST(ConfigText, MalformedLinesAreNamed) {
  const struct { const char* text; const char* error; } cases[] = {
      {"device Null\n", "line 1: not `key = value`"},
      {"\n\n= 5\n", "line 3: no key before '='"},
      {"Level = -6\n", "line 1: 'Level' is no option name"},
      {"--level = -6\n", "line 1: '--level' is no option name"},
      {"device = \"Null\n", "line 1: device: the closing double quote is missing"},
      {"device = a\x01b\n", "line 1: device: a control character"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseConfigText(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

TEST(ConfigFile, TheBeaconReadsTheDefaultFileAndTheCommandLineOverridesIt) {
  Files files;
  files.texts[kDefaultConfigPath] = "level = -20\nedge-ms = 4\ntone = 700\nlog = /var/log/cwstation/t.log\n";
  const Options o = ok({"--unattended", "--level", "-10"}, &files);
  EXPECT_DOUBLE_EQ(o.levelDb, -10);
  EXPECT_DOUBLE_EQ(o.audio.edgeMs, 4);
  EXPECT_EQ(o.toneHz, 700);
  EXPECT_EQ(o.logPath, "/var/log/cwstation/t.log");
  EXPECT_EQ(o.configPath, kDefaultConfigPath);
  // A beacon with no file there runs on its options alone.
  Files empty;
  EXPECT_DOUBLE_EQ(ok({"--unattended"}, &empty).levelDb, -6);
  EXPECT_EQ(empty.read, std::vector<std::string>{kDefaultConfigPath});
}

TEST(ConfigFile, NamedFileIsReadForEveryRun) {
  Files files;
  files.texts["club.conf"] = "audio-api = none\ndevice = \"USB Audio\"\n";
  const Options o = ok({"--config", "club.conf"}, &files);
  EXPECT_EQ(o.audio.api, "none");
  EXPECT_EQ(o.audio.device, "USB Audio");
  EXPECT_EQ(files.read, std::vector<std::string>{"club.conf"});
  EXPECT_EQ(refused({"--config", "gone.conf"}, &files), "cannot read gone.conf: No such file or directory");
}

TEST(ConfigFile, BadKeysAndValuesNameFileLineAndKey) {
  const struct { const char* text; const char* error; } cases[] = {
      {"level = -6\nvolume = 3\n", "c.conf: line 2: unknown key 'volume'"},
      {"help = true\n", "c.conf: line 1: unknown key 'help'"},
      {"config = other.conf\n", "c.conf: line 1: unknown key 'config'"},
      {"init = dir\n", "c.conf: line 1: unknown key 'init'"},
      {"\nlevel = 3\n", "c.conf: line 2: level: --level: must be a number of dB from -60 to 0, not '3'"},
      {"unattended = maybe\n", "c.conf: line 1: unattended: "},
      {"level\n", "c.conf: line 1: not `key = value`"},
      {"log = x.log\nlog-format = xml\n", "c.conf: line 2: log-format: --log-format: must be text or json, not 'xml'"},
  };
  for (const auto& c : cases) {
    Files files;
    files.texts["c.conf"] = c.text;
    const std::string why = refused({"--config", "c.conf"}, &files);
    EXPECT_EQ(why.rfind(c.error, 0), 0u) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace cw
