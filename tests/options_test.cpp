#include "console/options.h"

#include <gtest/gtest.h>

namespace cw {
namespace {

TEST(Options, NoneGiveTheDefaults) {
  const auto parsed = parseOptions({});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed));
  const Options& o = std::get<Options>(parsed);
  EXPECT_EQ(o.audio.api, "");
  EXPECT_EQ(o.audio.device, "");
  EXPECT_DOUBLE_EQ(o.audio.edgeMs, AudioOptions{}.edgeMs);
  EXPECT_EQ(o.recordPath, "");
  EXPECT_FALSE(o.listDevices);
}

TEST(Options, GoodOnes) {
  struct Case {
    std::vector<std::string> args;
    void (*check)(const Options&);
  };
  const Case cases[] = {
      {{"--audio-api", "none"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "none"); }},
      {{"--audio-api=jack"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "jack"); }},
      {{"--audio-api", "pulse", "--audio-api", "alsa"}, [](const Options& o) { EXPECT_EQ(o.audio.api, "alsa"); }},
      {{"--device", "USB Audio"}, [](const Options& o) { EXPECT_EQ(o.audio.device, "USB Audio"); }},
      {{"--device", "--list-devices"}, [](const Options& o) {
         EXPECT_EQ(o.audio.device, "--list-devices");
         EXPECT_FALSE(o.listDevices);
       }},
      {{"--list-devices"}, [](const Options& o) { EXPECT_TRUE(o.listDevices); }},
      {{"--edge-ms", "0"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 0.0); }},
      {{"--edge-ms", "50"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 50.0); }},
      {{"--edge-ms=4.5"}, [](const Options& o) { EXPECT_DOUBLE_EQ(o.audio.edgeMs, 4.5); }},
      {{"--record", "out.wav", "--audio-api", "none"}, [](const Options& o) {
         EXPECT_EQ(o.recordPath, "out.wav");
         EXPECT_EQ(o.audio.api, "none");
       }},
      {{"--record=a=b.flac"}, [](const Options& o) { EXPECT_EQ(o.recordPath, "a=b.flac"); }},
  };
  for (const auto& c : cases) {
    const auto parsed = parseOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.args[0] << ": " << std::get<std::string>(parsed);
    c.check(std::get<Options>(parsed));
  }
}

TEST(Options, BadOnesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--audio"}, "unknown option '--audio'"},
      {{"station"}, "unexpected argument 'station'"},
      {{"--audio-api"}, "--audio-api needs a value"},
      {{"--audio-api", "oss"}, "--audio-api must be pulse, alsa, jack or none, not 'oss'"},
      {{"--audio-api", "NONE"}, "--audio-api must be pulse, alsa, jack or none, not 'NONE'"},
      {{"--edge-ms", "51"}, "--edge-ms must be a number of milliseconds from 0 to 50, not '51'"},
      {{"--edge-ms", "-1"}, "--edge-ms must be a number of milliseconds from 0 to 50, not '-1'"},
      {{"--edge-ms", "2ms"}, "--edge-ms must be a number of milliseconds from 0 to 50, not '2ms'"},
      {{"--edge-ms", ""}, "--edge-ms must be a number of milliseconds from 0 to 50, not ''"},
      {{"--edge-ms", "nan"}, "--edge-ms must be a number of milliseconds from 0 to 50, not 'nan'"},
      {{"--edge-ms", "inf"}, "--edge-ms must be a number of milliseconds from 0 to 50, not 'inf'"},
      {{"--record="}, "--record needs a file name, not ''"},
      {{"--list-devices=yes"}, "--list-devices takes no value"},
      {{"--audio-api", "none", "--device"}, "--device needs a value"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.args[0];
    EXPECT_EQ(std::get<std::string>(parsed), c.error);
  }
}

}  // namespace
}  // namespace cw
