// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/options.h"

#include <gtest/gtest.h>

#include <chrono>

#include <map>
#include <sstream>

#include "program/config_file.h"
#include "support/disk.h"

#include <sys/stat.h>

namespace cw {
namespace {

// Configuration files by name; a name not here does not exist.
struct Files {
  std::map<std::string, std::string> texts;
  std::vector<std::string> read;  // the names asked for, in order
  // The returned function holds a pointer to this object, so the Files must outlive it and stay
  // where it is. The name is recorded before the lookup, so a file that was asked for and not
  // found shows up in `read` too. A missing name yields a default ConfigRead, with no error text
  // in it; what that means is left to parseOptions.
  ConfigReader reader() {
    return [this](const std::string& path) {
      read.push_back(path);
      const auto it = texts.find(path);
      return it == texts.end() ? ConfigRead{} : ConfigRead{true, it->second, ""};
    };
  }
};

// Without a Files argument the parser sees a world with no configuration files, so the machine's
// own default file cannot change a result. The shared `none` collects names in its `read` list
// from call to call; a test that wants to check what was read has to pass its own Files.
std::variant<Options, std::string> parse(const std::vector<std::string>& args, Files* files = nullptr) {
  static Files none;
  return parseOptions(args, (files ? *files : none).reader());
}

// For lists that should parse. The failure does not stop the test: default Options come back, so
// after a refusal the expectations that follow may fail as well, and the refusal text is the
// message to read first.
Options ok(const std::vector<std::string>& args, Files* files = nullptr) {
  auto r = parse(args, files);
  if (auto* why = std::get_if<std::string>(&r)) ADD_FAILURE() << why->c_str();
  return std::holds_alternative<Options>(r) ? std::get<Options>(r) : Options{};
}

// The counterpart of ok, for lists that should be refused. An accepted list is a failure and gives
// an empty string, so a comparison with the expected message fails too. The test for empty args
// keeps the failure message from indexing an empty vector.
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
  // The default of -6 dB as an amplitude: 10^(-6/20) = 0.501187.
  EXPECT_NEAR(o.audio.gain, 0.501187, 1e-6);
  EXPECT_EQ(o.recordPath, "");
  // One check for four flags: it fails if at least one of them is set, without saying which.
  EXPECT_FALSE(o.listDevices || o.unattended || o.help || o.version);
  EXPECT_EQ(o.logPath, "");
  EXPECT_EQ(o.offlineSeconds, 0);
  EXPECT_EQ(o.dir, "");
  EXPECT_FALSE(o.toneHz || o.pcTiming || o.setId);
  EXPECT_TRUE(o.statusRow);
  EXPECT_EQ(o.audio.waveform, Waveform::Square);
  EXPECT_EQ(o.title, "");
  EXPECT_FALSE(o.quality);
  EXPECT_TRUE(files.read.empty()) << "the interactive program reads no configuration file by itself";
}

TEST(Options, Accepted) {
  struct Case {
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas below cannot capture anything. Each looks at the
    // fields its own case is about; the defaults of the others are covered by the test above.
    void (*check)(const Options&);
  };
  // Rules these cases fix: `--name value` and `--name=value` mean the same; an ordinary option
  // given twice takes the last value, so pulse then alsa gives alsa; and the split is at the first
  // '=', so `--record=a=b.flac` records to `a=b.flac`. A number after an option may begin with a
  // minus sign and is still its value. A tone loses its fraction: 440.5 becomes 440.
  const Case cases[] = {
      {{"--audio-api", "none"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "none"); }},
      {{"--audio-api=jack"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "jack"); }},
      {{"--audio-api", "pulse", "--audio-api", "alsa"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "alsa"); }},
      {{"--device", "USB Audio"}, [](const Options& o) { EXPECT_EQ(o.audio.device, "USB Audio"); }},
      {{"--device=--list-devices"}, [](const Options& o) {
         // What follows the '=' is the value whatever it looks like. A device name that begins
         // with dashes can be given this way, and it does not set off the option it resembles.
         EXPECT_EQ(o.audio.device, "--list-devices");
         EXPECT_FALSE(o.listDevices);
       }},
      {{"--list-devices"}, [](const Options& o) { EXPECT_TRUE(o.listDevices); }},
      {{"--edge-ms", "0"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 0.0); }},
      {{"--edge-ms=4.5"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 4.5); }},
      {{"--waveform", "sine"}, [](const Options& o) { EXPECT_EQ(o.audio.waveform, Waveform::Sine); }},
      {{"--waveform=square"}, [](const Options& o) { EXPECT_EQ(o.audio.waveform, Waveform::Square); }},
      {{"--record", "p.mp3", "--title", "Club practice, week 3", "--quality", "0"}, [](const Options& o) {
         EXPECT_EQ(o.title, "Club practice, week 3");
         // Both ends of the quality range are accepted: 0 here, 1 in the next case. The
         // recording's name decides whether the option applies, and its case does not matter, as
         // p.OGG shows.
         EXPECT_EQ(o.quality, 0.0);
       }},
      {{"--record", "p.OGG", "--quality=1"}, [](const Options& o) { EXPECT_EQ(o.quality, 1.0); }},
      {{"--record", "p.flac", "--title", std::string(255, 'T')}, [](const Options& o) { EXPECT_EQ(o.title.size(), 255u); }},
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
         // The options may come in any order: --offline stands before the --record and
         // --unattended it needs, so the check for companions has to wait until the whole line is
         // read.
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
    // Every case has at least one argument, so args[0] is there to read; the second is looked at
    // only when present.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    // No Files are passed, so the --unattended cases find no default configuration file. The 300 s
    // device timeout seen for a bare --unattended therefore comes from the parser itself.
    c.check(ok(c.args));
  }
}

TEST(Options, RefusedWithOneLineSayingWhatIsWrong) {
  // The messages are compared whole, so a change of wording must be made here as well. Three kinds
  // appear: a missing value, where `--device=` counts as missing and not as an empty name; a value
  // outside its range or choices; and an option that lacks its companion or clashes with another.
  // Choices are matched by case, so NONE and Sine are refused, unlike a recording's extension.
  // Limits are tried one step outside: 36 and 32768 Hz for a tone, 256 bytes for a title where 255
  // is accepted above.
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
      {{"--waveform", "Sine"}, "--waveform: must be square or sine, not 'Sine'"},
      {{"--waveform", "triangle"}, "--waveform: must be square or sine, not 'triangle'"},
      {{"--title", "x"}, "--title needs --record FILE"},
      {{"--quality", "0.5"}, "--quality needs --record FILE"},
      {{"--record", "a.wav", "--quality", "0.5"}, "--quality sets the encoding of .ogg and .mp3 recordings, not of a.wav"},
      {{"--record", "a.flac", "--quality", "0.5"}, "--quality sets the encoding of .ogg and .mp3 recordings, not of a.flac"},
      {{"--record", "a.ogg", "--quality", "1.5"}, "--quality: must be a number from 0 (smallest, fastest) to 1 (best), not '1.5'"},
      {{"--record", "a.ogg", "--title", std::string(256, 'T')},
       "--title: must be at most 255 bytes without control characters, not '" + std::string(64, 'T') + "...'"},
      {{"--record", "a.ogg", "--title", "tab\there"}, "--title: must be at most 255 bytes without control characters, not 'tab\\there'"},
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
      {{"--unattended", "--tone", "36"}, "--tone: must be 0 (silent) or from 37 to 32767 Hz, not '36'"},
      {{"--unattended", "--tone", "-1"}, "--tone: must be 0 (silent) or from 37 to 32767 Hz, not '-1'"},
      {{"--unattended", "--tone", "32768"}, "--tone: must be 0 (silent) or from 37 to 32767 Hz, not '32768'"},
      {{"--unattended", "--tone", "A"}, "--tone: must be 0 (silent) or from 37 to 32767 Hz, not 'A'"},
      {{"--unattended", "--tone="}, "--tone: 1 required HZ missing"},
      {{"--unattended", "--pc-timing", "-5"}, "--pc-timing: must be from -4 to 32767, not '-5'"},
      {{"--unattended", "--pc-timing", "40000"}, "--pc-timing: must be from -4 to 32767, not '40000'"},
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
      {{"--unattended", "--http", "localhost:80"},
       "--http: must be PORT (the loopback address only) or ADDRESS:PORT, a numeric address, not 'localhost:80'"},
      {{"--unattended", "--http-token-file", "t"}, "--http-token-file needs --http ADDR:PORT"},
      {{"--id-limit", "0.5"}, "--id-limit: must be a number of minutes from 1 to 1440, not '0.5'"},
      {{"--id-limit", "1441"}, "--id-limit: must be a number of minutes from 1 to 1440, not '1441'"},
      {{"--id-limit", "ten"}, "--id-limit: must be a number of minutes from 1 to 1440, not 'ten'"},
      {{"--unattended", "--http", "80", "--offline", "5", "--record", "a.wav"},
       "--http serves a station in real time: not with --offline"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.args), c.error);
}

// What a PTT option needs beside it to parse: the kind it belongs to.
std::vector<std::string> pttCompanions(const std::string& name) {
  // Returned as further arguments to append. For --rig-model itself this gives the option a second
  // time, which is harmless because the last value counts.
  if (name.rfind("--rig-", 0) == 0) return {"--ptt", "cat", "--rig-model", "1"};
  // This test and the next must stand before the general --ptt- prefix below. That one matches
  // these names as well and would pair them with rigctld instead of the rts and gpio they are
  // given here. The port comes along because --ptt rts is refused without --ptt-port.
  if (name == "--ptt-invert") return {"--ptt", "rts", "--ptt-port", "/dev/ttyS0"};
  if (name == "--ptt-line") return {"--ptt", "gpio"};
  // The other PTT and transmit options, such as --ptt-lead or --tx-limit, go with rigctld, which
  // parses here without a port or a model beside it.
  if (name != "--ptt" && (name.rfind("--ptt-", 0) == 0 || name.rfind("--tx-", 0) == 0)) return {"--ptt", "rigctld"};
  // Options outside the PTT group get nothing added, and neither does --ptt, whose kind the caller
  // supplies as its value.
  return {};
}

TEST(Options, TheLiveStreamsOptionsAndWhatTheyNeed) {
  // The needs form a chain: --listen-max needs --listen, which needs --http. --icecast and its
  // password file need each other, so each is tried alone. The offline case brings everything
  // --offline and --icecast ask for by themselves, which leaves their combination as the one
  // reason to refuse it.
  struct Case {
    std::vector<std::string> args;
    const char* refusal;  // "" when taken
  } cases[] = {
      {{"--http", "8080", "--listen"}, ""},
      {{"--http", "8080", "--listen", "--listen-max", "20"}, ""},
      {{"--listen"}, "--listen needs --http"},
      {{"--http", "8080", "--listen-max", "4"}, "--listen-max needs --listen"},
      {{"--http", "8080", "--listen", "--listen-max", "0"}, "from 1 to 256"},
      {{"--http", "8080", "--listen", "--listen-max", "257"}, "from 1 to 256"},
      {{"--icecast", "http://127.0.0.1:8000/cw", "--icecast-password-file", "pw"}, ""},
      {{"--icecast", "http://127.0.0.1:8000/cw"}, "--icecast needs --icecast-password-file"},
      {{"--icecast-password-file", "pw"}, "--icecast-password-file needs --icecast"},
      {{"--icecast", "ftp://x/cw", "--icecast-password-file", "pw"}, "must be http://HOST:PORT/MOUNT"},
      {{"--unattended", "--offline", "10", "--record", "a.wav", "--icecast", "http://h/cw", "--icecast-password-file", "pw"},
       "not with --offline"},
  };
  for (const auto& c : cases) {
    Files files;
    const auto r = parse(c.args, &files);
    // Compares the first character with the terminator, which is the test for an empty string.
    if (*c.refusal == 0) {
      // The std::get in the message would throw on an accepted list. It is evaluated only when the
      // expectation fails, and then the variant does hold the text.
      EXPECT_TRUE(std::holds_alternative<Options>(r)) << c.args[0] << ": " << std::get<std::string>(r);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.refusal;
      // A fragment is enough here, unlike the whole messages compared above: 0 and 257 listeners
      // share the fragment that gives the range.
      EXPECT_NE(std::get<std::string>(r).find(c.refusal), std::string::npos) << std::get<std::string>(r);
    }
  }
}

TEST(Options, HelpListsEveryOptionOnOneShortLineAndEachOneParses) {
  const std::string help = optionsHelp();
  std::istringstream in(help);
  std::string line;
  std::vector<std::string> named;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    // Looks for the first double dash rather than a fixed column, so an option listed after a
    // short form is read by its long name too.
    const auto dash = line.find("--");
    // Headings and continuation lines are skipped: an option line starts with two blanks and a
    // dash and holds a long name.
    if (line.rfind("  -", 0) != 0 || dash == std::string::npos) continue;
    std::istringstream words(line.substr(dash));
    std::string name, value;
    words >> name >> value;
    named.push_back(name);
    std::vector<std::string> args{name};
    const bool takesValue = !value.empty() && std::isupper(static_cast<unsigned char>(value[0]));
    // Values for options that would refuse the general "5", or that are better shown with a
    // typical one. A tone of 5 Hz lies below 37, a level of 5 dB above 0, and a recording called 5
    // has no extension to choose a format by. A new option that does not take "5" needs an entry
    // here.
    const std::map<std::string, std::string> sample = {
        {"--audio-api", "none"}, {"--level", "-6"}, {"--record", "a.wav"}, {"--tone", "600"},
        {"--ptt", "rigctld"},    {"--rig-speed", "9600"}, {"--tx-limit", "60"}, {"--ptt-scope", "activity"}, {"--log-format", "json"},
        {"--waveform", "sine"},  {"--title", "Practice"}, {"--quality", "0.3"}, {"--http", "8080"}};
    if (takesValue) args.push_back(sample.count(name) ? sample.at(name) : "5");
    // --offline needs --unattended as well, which is appended further down for nearly every
    // option.
    if (name == "--offline") args.insert(args.end(), {"--record", "a.wav"});
    if (name == "--http-token-file" || name == "--http-host") args.insert(args.end(), {"--http", "8080"});
    // The recording is an .ogg because --quality is refused for .wav and .flac; --title would go
    // with either.
    if (name == "--title" || name == "--quality") args.insert(args.end(), {"--record", "a.ogg"});
    // The live stream's options with what they need.
    if (name == "--listen" || name == "--listen-max") args.insert(args.end(), {"--http", "8080", "--listen"});
    // Replaces the "5" just pushed with an address the option accepts. This must come before the
    // next line, after which the last element is the password file and no longer the address.
    if (name == "--icecast") args.back() = "http://127.0.0.1:8000/cw";
    if (name == "--icecast") args.insert(args.end(), {"--icecast-password-file", "pw"});
    if (name == "--icecast-password-file") args.insert(args.end(), {"--icecast", "http://127.0.0.1:8000/cw"});
    // The PTT's options with the kind they belong to.
    const auto ptt = pttCompanions(name);
    args.insert(args.end(), ptt.begin(), ptt.end());
    // Added so that the options meant for the beacon, such as --tone or --device-timeout, are not
    // refused for want of it. The --unattended line of the help thus carries the flag twice, so
    // repeating it has to be accepted.
    if (name != "--config") args.push_back("--unattended");
    Files files;
    // --config gets the value "5", so a file of that name must exist; an empty one is valid and
    // sets nothing.
    files.texts["5"] = "";
    EXPECT_TRUE(std::holds_alternative<Options>(parse(args, &files))) << line;
  }
  // The loop above checks the options that the help mentions and cannot notice one that has
  // dropped out of it. This list closes that gap, so a new option should be added here too.
  for (const char* opt : {"--audio-api", "--device", "--list-devices", "--edge-ms", "--level", "--record",
                          "--unattended", "--log", "--log-format", "--offline", "--tone", "--pc-timing", "--dir", "--config",
                          "--set-id", "--init", "--no-status-row", "--help", "--version", "--ptt", "--rig-model",
                          "--rig-port", "--rig-speed", "--ptt-port", "--ptt-invert", "--ptt-line", "--ptt-lead",
                          "--ptt-tail", "--ptt-scope", "--tx-limit", "--tx-rest", "--device-timeout", "--waveform",
                          "--title", "--quality", "--http", "--http-token-file", "--http-host", "--inhibit",
                          "--release", "--id-limit", "--tune"}) {
    EXPECT_NE(std::find(named.begin(), named.end(), opt), named.end()) << opt << " missing from --help";
  }
}

// The names the page answers to: given again, or as a list, on the command
// line or in the file, kept in the form the Host check compares.
TEST(Options, TheWebPagesNames) {
  // The expected names show the form in which they are kept: lower case, the brackets of an IPv6
  // address taken off, a comma list split with the blanks around each name removed. Repeating the
  // option adds to the list, where most options would let the last value replace the first. `file`
  // is nullptr when the case reads no configuration file.
  const struct {
    std::vector<std::string> args;
    const char* file;
    std::vector<std::string> hosts;
  } cases[] = {
      {{"--http-host", "Beacon.Example.org"}, nullptr, {"beacon.example.org"}},
      {{"--http-host", "a.example", "--http-host", "b.example"}, nullptr, {"a.example", "b.example"}},
      {{"--http-host", "a.example,[::1],192.168.1.5"}, nullptr, {"a.example", "::1", "192.168.1.5"}},
      {{"--http-host=station"}, nullptr, {"station"}},
      {{"--config", "c.conf"}, "http-host = a.example, b.example\n", {"a.example", "b.example"}},
  };
  for (const auto& c : cases) {
    // Every accepted case gets --http because --http-host is refused without it, as the first
    // refusal below shows.
    std::vector<std::string> args{"--unattended", "--http", "8073"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Files files;
    if (c.file) files.texts["c.conf"] = c.file;
    EXPECT_EQ(ok(args, &files).httpHosts, c.hosts) << c.args[0];
  }
  const struct {
    // A name with a port is refused although --http takes ADDRESS:PORT: this option holds the bare
    // host. A blank inside the name and a leading dash are refused as well.
    std::vector<std::string> args;
    std::string error;
  } refusals[] = {
      {{"--unattended", "--http-host", "a.example"}, "--http-host needs --http ADDR:PORT"},
      {{"--unattended", "--http", "8073", "--http-host", "evil example"},
       "--http-host: must be a host name or a numeric address, not 'evil example'"},
      {{"--unattended", "--http", "8073", "--http-host", "a.example:80"},
       "--http-host: must be a host name or a numeric address, not 'a.example:80'"},
      {{"--unattended", "--http", "8073", "--http-host", "-x"}, "--http-host: must be a host name or a numeric address, not '-x'"},
  };
  for (const auto& c : refusals) EXPECT_EQ(refused(c.args), c.error);
}

TEST(ConfigText, KeysValuesCommentsAndQuotes) {
  // parseConfigText splits the text into entries and knows nothing of what the options mean, so
  // `level` stays the text "-12". The sample covers a line ending in CR LF, blanks around key and
  // value, both comment signs, and quotes that keep the blanks inside them.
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
  // Stops the test on a wrong count, since the loop below indexes one entry for each expected one.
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
  // The messages start with the line and carry no file name, which parseOptions puts in front.
  // Keys must be written as the long names, lower case and without dashes, and a near miss is
  // answered with the right spelling. A key set twice is an error naming both lines, even though a
  // repeated option on the command line simply takes the last value.
  const struct { const char* text; const char* error; } cases[] = {
      {"device Null\n", "line 1: not `key = value`"},
      {"\n\n= 5\n", "line 3: no key before '='"},
      {"Level = -6\n", "line 1: 'Level' is not an option name (keys are the long names in lower case: 'level')"},
      {"--level = -6\n", "line 1: '--level' is not an option name (keys are the long names without the leading --: 'level')"},
      {"Vol\x1b[2J = 3\n", "line 1: 'Vol\\e[2J' is not an option name"},
      {"level = -6\nedge-ms = 4\nlevel = -8\n", "line 3: level is set twice, on lines 1 and 3"},
      {"unattended = true\n\nunattended = false\n", "line 3: unattended is set twice, on lines 1 and 3"},
      {"device = \"Null\" Output\n", "line 1: device: text after the closing double quote"},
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
  files.texts[kDefaultConfigPath] =
      "level = -20\nedge-ms = 4\ntone = 700\nlog = /var/log/cwstation/t.log\nwaveform = sine\n";
  // The level is set in both places, -20 in the file and -10 here, and the command line wins. The
  // other values come from the file, which shows that the override works option by option and does
  // not set the file aside.
  const Options o = ok({"--unattended", "--level", "-10"}, &files);
  EXPECT_EQ(o.audio.waveform, Waveform::Sine);
  EXPECT_DOUBLE_EQ(o.levelDb, -10);
  EXPECT_DOUBLE_EQ(o.audio.edgeMs, 4);
  EXPECT_EQ(o.toneHz, 700);
  EXPECT_EQ(o.logPath, "/var/log/cwstation/t.log");
  EXPECT_EQ(o.configPath, kDefaultConfigPath);
  // A beacon with no file there runs on its options alone.
  Files empty;
  // A default file that is missing is no error, in contrast to one named with --config. The list
  // of names read shows that it was looked for, once.
  EXPECT_DOUBLE_EQ(ok({"--unattended"}, &empty).levelDb, -6);
  EXPECT_EQ(empty.read, std::vector<std::string>{kDefaultConfigPath});
}

// --tune: its seconds, the tone it takes, what it cannot go with.
TEST(Options, TheTuneKeysTheStationsToneForSeconds) {
  const struct {
    std::vector<std::string> args;
    // Not looked at in the refused cases, which put 0 here.
    double seconds;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{"--tune", "30"}, 30, nullptr},
      {{"--tune", "1"}, 1, nullptr},
      {{"--tune", "100"}, 100, nullptr},
      {{"--tune", "2.5", "--tone", "700", "--waveform", "sine", "--level", "-20"}, 2.5, nullptr},
      {{"--tune", "5", "--ptt", "rigctld", "--tx-limit", "10"}, 5, nullptr},
      {{"--tune", "0"}, 0, "--tune: must be a number of seconds from 1 to 100, not '0'"},
      {{"--tune", "100.5"}, 0, "--tune: must be a number of seconds from 1 to 100, not '100.5'"},
      {{"--tune", "ten"}, 0, "--tune: must be a number of seconds from 1 to 100, not 'ten'"},
      {{"--tune", "5", "--audio-api", "none"}, 0, "--tune sends a tone: not with --audio-api none"},
      {{"--tune", "5", "--ptt", "rts"}, 0, "--ptt rts needs --ptt-port DEVICE"},
      {{"--tune", "5", "--inhibit"}, 0, "--inhibit and --tune each act once and exit: give one of them"},
  };
  for (const auto& c : cases) {
    if (c.refusal) {
      // The second argument identifies the case, since --tune is the first in all of them.
      EXPECT_EQ(refused(c.args), c.refusal) << c.args[1];
      continue;
    }
    const Options o = ok(c.args);
    // Must hold before the value is dereferenced on the next line, so it ends the test if it
    // fails.
    ASSERT_TRUE(o.tuneSeconds) << c.args[1];
    EXPECT_DOUBLE_EQ(*o.tuneSeconds, c.seconds);
    EXPECT_EQ(commandOf(o), Command::Tune);
  }
  // --tune accepts --tone without --unattended, while an interactive run refuses it.
  EXPECT_EQ(ok({"--tune", "5", "--tone", "700"}).toneHz, 700);
  Files files;
  // An option that acts once and exits is refused as a key in a file. Otherwise a file that is
  // read at each start would turn every run into a tune.
  files.texts["club.conf"] = "tune = 5\n";
  EXPECT_EQ(refused({"--config", "club.conf"}, &files),
            "club.conf: line 1: unknown key 'tune': --tune acts once and exits, on the command line only");
}

// The shell's switch reaches the beacon's directory as the beacon finds it:
// the beacon's file first, then --dir; the beacon's own keys stand in it too.
TEST(ConfigFile, TheShellsSwitchTakesTheBeaconsDirectory) {
  // Apart from `dir`, these keys would be refused in an interactive run for want of --unattended
  // or --http. The cases below use them without either, so the one-shot commands must take the
  // beacon's file without applying those checks.
  const std::string beacons = "dir = /var/lib/cwstation\ndevice-timeout = 60\ntone = 700\npc-timing = 60\n"
                              "http-token-file = /run/credentials/cwstation.service/http-token\n";
  const struct {
    std::vector<std::string> args;
    bool fileThere;
    // The directory that should result: the file's own, replaced by --dir wherever that stands on
    // the line, or empty when neither gives one.
    const char* dir;
  } cases[] = {
      {{"--inhibit"}, true, "/var/lib/cwstation"},
      {{"--release"}, true, "/var/lib/cwstation"},
      {{"--inhibit", "--dir", "/srv/beacon"}, true, "/srv/beacon"},
      {{"--dir", "/srv/beacon", "--release"}, true, "/srv/beacon"},
      {{"--inhibit"}, false, ""},
      // The tune keys what the beacon keys, from its directory.
      {{"--tune", "5"}, true, "/var/lib/cwstation"},
      {{"--tune", "5", "--dir", "/srv/beacon"}, true, "/srv/beacon"},
  };
  for (const auto& c : cases) {
    Files files;
    if (c.fileThere) files.texts[kDefaultConfigPath] = beacons;
    const Options o = ok(c.args, &files);
    EXPECT_EQ(o.dir, c.dir) << c.args[0] << (c.fileThere ? " with" : " without") << " the beacon's file";
    // The default file is asked for once in each case, also when it is not there and when --dir
    // makes its directory irrelevant.
    EXPECT_EQ(files.read, std::vector<std::string>{kDefaultConfigPath}) << c.args[0];
  }
  // The interactive program keeps to its own directory.
  Files files;
  // The file is there to be found, so an empty directory and an empty `read` show that a run
  // without options does not even ask for it.
  files.texts[kDefaultConfigPath] = beacons;
  EXPECT_EQ(ok({}, &files).dir, "");
  EXPECT_TRUE(files.read.empty());
}

TEST(ConfigFile, NamedFileIsReadForEveryRun) {
  Files files;
  files.texts["club.conf"] = "audio-api = none\ndevice = \"USB Audio\"\n";
  const Options o = ok({"--config", "club.conf"}, &files);
  EXPECT_EQ(o.audio.api, "none");
  EXPECT_EQ(o.audio.device, "USB Audio");
  // Checked before the next call, which adds gone.conf to the same list. With a file named, the
  // default one is not read besides.
  EXPECT_EQ(files.read, std::vector<std::string>{"club.conf"});
  // A file the user named must exist. The reader reports just that it does not, and the parser
  // turns that into this message.
  EXPECT_EQ(refused({"--config", "gone.conf"}, &files), "cannot read gone.conf: No such file or directory");
}

TEST(ConfigFile, BadKeysAndValuesNameFileLineAndKey) {
  // Errors found while reading the file start with its name and line and give the bare key,
  // `level:`, where the command line would say `--level:`. An unknown key gets a suggestion when a
  // known one is close: `tone2` and `edge` do, `volume` does not. Options that act once are known
  // but refused, with the reason, and so is `config`, which rules out files that name each other
  // in a circle.
  const struct { const char* text; const char* error; } cases[] = {
      {"level = -6\nvolume = 3\n", "c.conf: line 2: unknown key 'volume'"},
      {"tone2 = 700\n", "c.conf: line 1: unknown key 'tone2'; did you mean 'tone'?"},
      {"edge = 4\n", "c.conf: line 1: unknown key 'edge'; did you mean 'edge-ms'?"},
      {"help = true\n", "c.conf: line 1: unknown key 'help': --help acts once and exits, on the command line only"},
      {"set-id = DE TEST\n", "c.conf: line 1: unknown key 'set-id': --set-id acts once and exits, on the command line only"},
      {"config = other.conf\n", "c.conf: line 1: unknown key 'config': a configuration file cannot name another"},
      {"init = dir\n", "c.conf: line 1: unknown key 'init': --init acts once and exits, on the command line only"},
      {"\nlevel = 3\n", "c.conf: line 2: level: must be a number of dB from -60 to 0, not '3'"},
      {"unattended = maybe\n", "c.conf: line 1: unattended: takes true or false, not 'maybe'"},
      {"level\n", "c.conf: line 1: not `key = value`"},
      {"log = x.log\nlog-format = xml\n", "c.conf: line 2: log-format: must be text or json, not 'xml'"},
      {"unattended = true\ntone = 36\n", "c.conf: line 2: tone: must be 0 (silent) or from 37 to 32767 Hz, not '36'"},
      {"log = x.log\nlevel = -6\nlog = y.log\n", "c.conf: line 3: log is set twice, on lines 1 and 3"},
  };
  for (const auto& c : cases) {
    Files files;
    files.texts["c.conf"] = c.text;
    EXPECT_EQ(refused({"--config", "c.conf"}, &files), c.error);
  }
}

// A '#' after a blank begins a comment, outside double quotes; in a word or
// inside quotes it is the value's.
TEST(ConfigFile, ACommentMayFollowAValue) {
  // The cases turn on what stands before the '#'. In `USB#2` and `title=#1` no blank precedes it,
  // so it belongs to the value; in `log = # none yet` a blank does, and the value is empty. A tab
  // counts as a blank. After a closing quote the comment may follow directly, as the value has
  // already ended there.
  const struct { const char* text; const char* key; const char* value; } cases[] = {
      {"tone = 700  # warm\n", "tone", "700"},
      {"tone = 700\t# warm\n", "tone", "700"},
      {"device = USB#2\n", "device", "USB#2"},
      {"title = \"Practice #3\"  # the club's\n", "title", "Practice #3"},
      {"title = \"  spaced  \"#\n", "title", "  spaced  "},
      {"device = Null Output # the test sink\n", "device", "Null Output"},
      {"log = # none yet\n", "log", ""},
      {"title=#1\n", "title", "#1"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseConfigText(c.text);
    ASSERT_TRUE(std::holds_alternative<std::vector<ConfigEntry>>(parsed)) << std::get<std::string>(parsed);
    const auto& e = std::get<std::vector<ConfigEntry>>(parsed);
    ASSERT_EQ(e.size(), 1u) << c.text;
    EXPECT_EQ(e[0].key, c.key);
    EXPECT_EQ(e[0].value, c.value) << c.text;
  }
  // The same rule once more through the option parser: numbers with a comment behind them must
  // arrive without it, or they would be refused as not numeric.
  Files files;
  files.texts["c.conf"] = "tone = 700  # warm\nlevel = -12 # for the FM rig\n";
  const Options o = ok({"--unattended", "--config", "c.conf"}, &files);
  EXPECT_EQ(o.toneHz, 700);
  EXPECT_DOUBLE_EQ(o.levelDb, -12);
}

// An option from the file that lacks its companion is named by the file's
// line; given on the command line, by itself.
TEST(ConfigFile, OptionsThatNeedOthersNameTheFilesLine) {
  // Here each value is well formed and the fault shows only once file and command line are put
  // together, so the parser has to remember where each option came from. In the rigctld case the
  // kind comes from the command line and the port from the file, and the file's line is named
  // because the port is what is wrong. These messages keep the `--` even for keys from a file,
  // since the companion may be given in either place.
  const struct {
    const char* text;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"unattended = true\nptt = rts\n", {}, "c.conf: line 2: --ptt rts needs --ptt-port DEVICE"},
      {"ptt-port = /dev/ttyS0\n", {}, "c.conf: line 1: --ptt-port needs --ptt KIND"},
      {"level = -6\ntitle = Week 3\n", {}, "c.conf: line 2: --title needs --record FILE"},
      {"device-timeout = 60\n", {}, "c.conf: line 1: --device-timeout needs --unattended"},
      {"tone = 700\n", {},
       "c.conf: line 1: --tone sets the beacon's keying (--unattended); the interactive program starts from the "
       "menu's defaults"},
      {"ptt-port = 127.0.0.1:\n", {"--ptt", "rigctld"}, "c.conf: line 1: --ptt-port of --ptt rigctld must be HOST or "
                                                        "HOST:PORT with a port from 1 to 65535 ([ADDRESS]:PORT for "
                                                        "IPv6), not '127.0.0.1:'"},
      // Given again on the command line, the option is the command line's.
      {"title = Week 3\n", {"--title", "Week 4"}, "--title needs --record FILE"},
      {"ptt = rts\n", {"--ptt", "dtr"}, "--ptt dtr needs --ptt-port DEVICE"},
  };
  for (const auto& c : cases) {
    Files files;
    files.texts["c.conf"] = c.text;
    std::vector<std::string> args{"--config", "c.conf"};
    // The case's own arguments follow --config. That they override the file is not due to this
    // order: the command line wins over the file in any case.
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(refused(args, &files), c.error);
  }
}

// The options that act once and exit act alone and once: given together or
// twice, neither is dropped without a word.
TEST(Options, ActOnceOptionsStandAloneAndOnce) {
  // The message names two different commands in a fixed order, not in that of the line:
  // `--list-devices --init st` is answered with --init first. A command given twice is quoted with
  // both values, or without any if it is a flag. --config is not such a command, yet it follows
  // the same rule and does not let the last one win.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--init", "st", "--set-id", "DE X"}, "--init and --set-id each act once and exit: give one of them"},
      {{"--set-id", "DE X", "--list-devices"}, "--set-id and --list-devices each act once and exit: give one of them"},
      {{"--list-devices", "--init", "st"}, "--init and --list-devices each act once and exit: give one of them"},
      {{"--set-id", "DE A", "--set-id", "DE B"}, "--set-id is given twice, 'DE A' and 'DE B': give it once"},
      {{"--init", "a", "--init=b"}, "--init is given twice, 'a' and 'b': give it once"},
      {{"--config", "a.conf", "--config", "b.conf"}, "--config is given twice, 'a.conf' and 'b.conf': give it once"},
      {{"--inhibit", "--inhibit"}, "--inhibit is given twice: give it once"},
      {{"--release", "--dir", "st", "--release"}, "--release is given twice: give it once"},
      {{"--list-devices", "--list-devices"}, "--list-devices is given twice: give it once"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.args), c.error);
  // --help and --version answer whatever else the line holds, as ever.
  EXPECT_TRUE(ok({"--init", "st", "--set-id", "DE X", "--help"}).help);
}

// What a message quotes from the command line or a file is shown as text: no
// byte of it reaches the terminal as a control, and a long one is cut.
TEST(Options, QuotedValuesCannotControlTheTerminal) {
  // ESC is shown as \e and other control bytes in hex, so BEL becomes \x07. The pair c2 9b is
  // valid UTF-8, but it encodes the control U+009B and is therefore escaped byte by byte, while
  // the letter made of c3 a4 passes unchanged. The literal before `1m` is split because a hex
  // escape takes in every hex digit that follows it.
  const struct {
    // Names the case in the trace and also selects the two files built in the loop, so those two
    // labels have to match the comparisons there.
    const char* what;
    std::vector<std::string> args;
    const char* file;
    std::string error;
  } cases[] = {
      {"escape sequences", {"--audio-api", "\x1b[2J\x1b]2;owned\a"}, nullptr,
       "--audio-api: must be pulse, alsa, jack or none, not '\\e[2J\\e]2;owned\\x07'"},
      {"a C1 control and a stray byte", {"--waveform", "\xc2\x9b" "1m\xff"}, nullptr,
       "--waveform: must be square or sine, not '\\xc2\\x9b1m\\xff'"},
      {"UTF-8 text", {"--waveform", "s\xc3\xa4gezahn"}, nullptr, "--waveform: must be square or sine, not 's\xc3\xa4gezahn'"},
      {"an unknown argument", {"--\x1b[31mred"}, nullptr, "The following argument was not expected: --\\e[31mred"},
      {"a key", {"--config", "c.conf"}, "\x1b]2;owned\a = 1\n",
       "c.conf: line 1: '\\e]2;owned\\x07' is not an option name"},
      {"a NUL in a value", {"--config", "c.conf"}, "device = a\0b\n", "c.conf: line 1: device: a control character"},
      {"a long value", {"--config", "c.conf"}, nullptr,
       "c.conf: line 1: level: must be a number of dB from -60 to 0, not '" + std::string(64, '9') + "...'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Files files;
    if (std::string(c.what) == "a long value") {
      // Two MiB of digits, more than readConfigFile would accept; the Files reader has no such
      // limit, so the value does reach the message. The message keeps 64 of the digits and ends in
      // "...".
      files.texts["c.conf"] = "level = " + std::string(2 << 20, '9') + "\n";
    } else if (std::string(c.what) == "a NUL in a value") {
      // The length is given because a string built from the bare literal would end at the NUL. The
      // count is 10 bytes up to and including the `a`, then the NUL, the `b` and the newline: 13.
      files.texts["c.conf"] = std::string("device = a\0b\n", 13);
    } else if (c.file) {
      files.texts["c.conf"] = c.file;
    }
    const std::string why = refused(c.args, &files);
    EXPECT_EQ(why, c.error);
    // A bound on the whole message, so that no other part of it can carry the long value either.
    EXPECT_LT(why.size(), 300u);
  }
}

TEST(Options, AnUnknownOptionSuggestsTheNearest) {
  // With '=' the misspelt option and its value are one argument. Written apart, as in the next
  // line, they are two unexpected arguments, both listed, and the suggestion is still made for the
  // one that looks like an option.
  EXPECT_EQ(refused({"--levle=-6"}), "The following argument was not expected: --levle=-6; did you mean --level?");
  EXPECT_EQ(refused({"--levle", "-6"}), "The following arguments were not expected: -6 --levle; did you mean --level?");
  EXPECT_EQ(refused({"--unatended"}), "The following argument was not expected: --unatended; did you mean --unattended?");
  // No option is close enough to this name, so none is suggested; a far-fetched guess would
  // mislead.
  EXPECT_EQ(refused({"--loudness=3"}), "The following argument was not expected: --loudness=3");
}

// Only a regular file of a sane size is a configuration file; anything else is
// refused at once, unread and never waited on.
TEST(ConfigFile, OnlyARegularFileOfSaneSizeIsRead) {
  // Opening a FIFO that has no writer normally blocks, so a reader that failed to rule it out
  // could hang this test.
  test::Deadline deadline(20);
  test::TempDir dir;
  test::writeFile(dir / "good.conf", "level = -6\n");
  // One byte over the limit, with the next file exactly at it: the limit itself is still accepted.
  // The message gives it as 1048576 bytes.
  test::writeFile(dir / "long.conf", std::string(kMaxConfigBytes + 1, '#'));
  test::writeFile(dir / "full.conf", std::string(kMaxConfigBytes, '#'));
  ::mkdir((dir / "dir.conf").c_str(), 0755);
  ::mkfifo((dir / "fifo.conf").c_str(), 0644);
  const std::string zero = test::zeroDevice(dir);
  const struct {
    std::string path;
    // True for whatever is found under the name, even if it is then refused. gone.conf is the one
    // case with neither existence nor an error, which lets the caller decide: a missing default
    // file is passed over, a missing named one is reported.
    bool exists;
    std::string error;
  } cases[] = {
      {dir / "good.conf", true, ""},
      {dir / "full.conf", true, ""},
      {dir / "gone.conf", false, ""},
      {dir / "long.conf", true, "cannot read " + (dir / "long.conf") + ": longer than 1048576 bytes"},
      {dir / "dir.conf", true, "cannot read " + (dir / "dir.conf") + ": Is a directory"},
      {dir / "fifo.conf", true, "cannot read " + (dir / "fifo.conf") + ": not a regular file"},
      {zero, true, "cannot read " + zero + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ConfigRead r = readConfigFile(c.path);
    EXPECT_EQ(r.exists, c.exists);
    EXPECT_EQ(r.error, c.error);
    // Text is expected just where the file exists and was accepted.
    if (c.error.empty() && c.exists) {
      EXPECT_FALSE(r.text.empty());
    }
  }
  // Through the options: one line, and no option from it.
  const auto parsed = parseOptions({"--config", dir / "dir.conf"});
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  // No reader was passed to parseOptions, so it went to the real file system. The reader's error
  // comes through unchanged, without a line number, because no line was read.
  EXPECT_EQ(std::get<std::string>(parsed), "cannot read " + (dir / "dir.conf") + ": Is a directory");
}

}  // namespace
}  // namespace cw
