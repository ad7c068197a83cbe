/*
 * Runs argument lists through parseOptions and checks both outcomes: an Options with the expected
 * fields, or a refusal text that names the option at fault. Accepted lists pass through ok, which
 * unwraps the Options; the refusal test looks at the variant itself, since there a text is the
 * expected result. The last test works the other way round: it takes the lines of optionsHelp,
 * builds an argument list from each and parses it, so the help text and the parser have to change
 * together.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "console/options.h"

namespace cw {
namespace {

std::variant<Options, std::string> parse(std::vector<std::string> args) { return parseOptions(args); }

// A refusal is recorded as a failure with its text, and default Options are returned so that the
// caller's checks still run instead of std::get throwing on the wrong alternative.
Options ok(std::vector<std::string> args) {
  auto r = parse(args);
  if (auto* why = std::get_if<std::string>(&r)) ADD_FAILURE() << *why;
  return std::holds_alternative<Options>(r) ? std::get<Options>(r) : Options{};
}

TEST(OptionsExtra, WithoutOptionsTheStationRunsAsEverAtMinusSixDb) {
  const Options o = ok({});
  EXPECT_FALSE(o.unattended);
  EXPECT_EQ(o.logPath, "");
  EXPECT_EQ(o.offlineSeconds, 0);
  EXPECT_EQ(o.initDir, "");
  EXPECT_DOUBLE_EQ(o.levelDb, -6);
  EXPECT_NEAR(o.audio.gain, 0.501187, 1e-6);
}

TEST(OptionsExtra, AcceptedCombinations) {
  // The gain is an amplitude ratio, 10^(dB/20): -20 dB gives 10^-1 = 0.1, where a power ratio
  // would give 0.01.
  EXPECT_NEAR(ok({"--level", "-20"}).audio.gain, 0.1, 1e-12);
  EXPECT_DOUBLE_EQ(ok({"--level=0"}).audio.gain, 1.0);
  EXPECT_NEAR(ok({"--level", "-60"}).audio.gain, 0.001, 1e-12);
  const Options beacon = ok({"--unattended", "--log", "/var/log/cw.log"});
  EXPECT_TRUE(beacon.unattended);
  EXPECT_EQ(beacon.logPath, "/var/log/cw.log");
  const Options off = ok({"--offline", "3600", "--record", "a.flac", "--unattended"});  // any order
  EXPECT_DOUBLE_EQ(off.offlineSeconds, 3600);
  EXPECT_EQ(off.recordPath, "a.flac");
  EXPECT_EQ(ok({"--init", "station"}).initDir, "station");
  EXPECT_EQ(ok({"--log", "t.log"}).logPath, "t.log");
  for (const char* name : {"a.wav", "A.WAV", "dir.x/a.flac", "a.ogg", "a.oga", "a.mp3"}) {
    EXPECT_EQ(ok({"--record", name}).recordPath, name);
  }  // the interactive run mode logs too
  // --help and --version answer whatever else is on the line.
  EXPECT_TRUE(ok({"--offline", "5", "--help"}).help);
  EXPECT_TRUE(ok({"--version", "--offline", "5"}).version);
}

TEST(OptionsExtra, RefusedWithOneLineNamingTheOption) {
  // `named` is what the message has to mention, which need not be the option given first:
  // --offline 60 with --unattended lacks its recording, so --record is expected.
  const struct { std::vector<std::string> args; const char* named; } cases[] = {
      {{"--level", "3"}, "--level"},
      {{"--level", "-61"}, "--level"},
      {{"--level", "loud"}, "--level"},
      {{"--level"}, "--level"},
      {{"--level="}, "--level"},
      {{"--offline", "60"}, "--offline"},
      {{"--offline", "60", "--unattended"}, "--record"},
      {{"--offline", "60", "--record", "a.wav"}, "--unattended"},
      {{"--offline", "0", "--unattended", "--record", "a.wav"}, "--offline"},
      {{"--offline", "-5", "--unattended", "--record", "a.wav"}, "--offline"},
      {{"--offline", "1h", "--unattended", "--record", "a.wav"}, "--offline"},
      {{"--log", ""}, "--log"},
      {{"--log"}, "--log"},
      {{"--init", ""}, "--init"},
      {{"--unattended=yes"}, "--unattended"},
      {{"--help=me"}, "--help"},
      {{"--beacon"}, "--beacon"},
      {{"--record", "out.xyz"}, "--record"},
      {{"--record", "out"}, "--record"},
      {{"--record", "my.wav/out"}, "--record"},
      {{"-h"}, "-h"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    // Leaves the test at once on an accepted list, because the std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.args[0];
    const std::string& why = std::get<std::string>(r);
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

TEST(OptionsExtra, HelpListsEveryOptionOnOneShortLine) {
  const std::string help = optionsHelp();
  std::istringstream in(help);
  std::string line;
  int listed = 0;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    if (line.rfind("  --", 0) == 0) ++listed;
  }
  // An exact count, so an option added to the help fails here until the number is raised.
  EXPECT_EQ(listed, 12);
  for (const char* opt : {"--audio-api NAME", "--device NAME", "--list-devices", "--edge-ms MS", "--level DB",
                          "--record FILE", "--unattended", "--log FILE", "--offline SECONDS", "--init DIR", "--help",
                          "--version"}) {
    EXPECT_NE(help.find(std::string("  ") + opt + " "), std::string::npos) << opt;
  }
  // Every option the help names is one the parser takes.
  in.clear();
  // The first loop ended with the stream's end and fail flags set, and str() does not reset them;
  // without the clear() before it the second loop would read nothing.
  in.str(help);
  while (std::getline(in, line)) {
    if (line.rfind("  --", 0) != 0) continue;
    std::istringstream words(line);
    std::string name, value;
    words >> name >> value;
    std::vector<std::string> args{name};
    // A word in capitals after the name is a placeholder such as DB. A flag's description must
    // therefore not begin with a capital, or the flag would be handed a value.
    const bool takesValue = !value.empty() && std::isupper(static_cast<unsigned char>(value[0]));
    if (takesValue) {
      const std::map<std::string, std::string> sample = {
          {"--audio-api", "none"}, {"--level", "-6"}, {"--record", "a.wav"}};
      args.push_back(sample.count(name) ? sample.at(name) : "5");
    }
    if (name == "--offline") args.insert(args.end(), {"--unattended", "--record", "a.wav"});
    EXPECT_TRUE(std::holds_alternative<Options>(parse(args))) << line;
  }
}

}  // namespace
}  // namespace cw
