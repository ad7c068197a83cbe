// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "program/machine.h"
#include "program/options.h"

namespace cw {
namespace {

using Args = std::vector<std::string>;

// parseOptions() gives either Options or a refusal as a string; std::get throws if it is the
// string, which fails the test.
TEST(PttOptions, NoneMeansNoPttAndTheDefaults) {
  const Options o = std::get<Options>(parseOptions({}));
  EXPECT_FALSE(o.ptt.enabled);
  EXPECT_DOUBLE_EQ(o.ptt.leadMs, 50);
  EXPECT_DOUBLE_EQ(o.ptt.tailMs, 50);
  EXPECT_EQ(o.ptt.scope, PttScope::Activity);
  EXPECT_DOUBLE_EQ(o.ptt.txLimitSeconds, 0);
  // The rest has its default even though the limit is 0; pttTimesOf() is what turns the rest to 0
  // when there is no limit, as TimesAndScope checks.
  EXPECT_DOUBLE_EQ(o.ptt.txRestSeconds, 10);
}

// Each row is parsed, completed by withDefaults() and compared field by field, so a failure shows
// which field differs.
TEST(PttOptions, EachKindWithWhatItNeeds) {
  struct Case {
    Args args;
    // In the order kind, rig model, rig port, rig speed, port, inverted, line. A line of -1
    // belongs to the kinds that take none.
    PttPort port;  // after the kinds' defaults
  };
  const Case cases[] = {
      {{"--ptt", "cat", "--rig-model", "1"}, {PttKind::Cat, 1, "", 0, "", false, -1}},
      {{"--ptt", "cat", "--rig-model", "3073", "--rig-port", "/dev/ttyUSB0", "--rig-speed", "19200"},
       {PttKind::Cat, 3073, "/dev/ttyUSB0", 19200, "", false, -1}},
      {{"--ptt", "rts", "--ptt-port", "/dev/ttyUSB0"}, {PttKind::Rts, 0, "", 0, "/dev/ttyUSB0", false, -1}},
      {{"--ptt=dtr", "--ptt-port=/dev/ttyS0", "--ptt-invert"}, {PttKind::Dtr, 0, "", 0, "/dev/ttyS0", true, -1}},
      {{"--ptt", "cm108", "--ptt-port", "/dev/hidraw1"}, {PttKind::Cm108, 0, "", 0, "/dev/hidraw1", false, 3}},
      {{"--ptt", "cm108", "--ptt-port", "/dev/hidraw1", "--ptt-line", "4"},
       {PttKind::Cm108, 0, "", 0, "/dev/hidraw1", false, 4}},
      {{"--ptt", "gpio", "--ptt-line", "17"}, {PttKind::Gpio, 0, "", 0, "/dev/gpiochip0", false, 17}},
      {{"--ptt", "gpio", "--ptt-port", "/dev/gpiochip2", "--ptt-line", "0", "--ptt-invert"},
       {PttKind::Gpio, 0, "", 0, "/dev/gpiochip2", true, 0}},
      {{"--ptt", "rigctld"}, {PttKind::Rigctld, 0, "", 0, "localhost:4532", false, -1}},
      {{"--ptt", "rigctld", "--ptt-port", "127.0.0.1:4999"}, {PttKind::Rigctld, 0, "", 0, "127.0.0.1:4999", false, -1}},
      {{"--ptt", "rigctld", "--ptt-port", "rig.local:65535"}, {PttKind::Rigctld, 0, "", 0, "rig.local:65535", false, -1}},
      {{"--ptt", "rigctld", "--ptt-port", "[::1]:4532"}, {PttKind::Rigctld, 0, "", 0, "[::1]:4532", false, -1}},
      {{"--ptt", "rigctld", "--ptt-port", "192.168.1.5"}, {PttKind::Rigctld, 0, "", 0, "192.168.1.5", false, -1}},
  };
  for (const auto& c : cases) {
    // Every row has at least two arguments, so both indexes are valid; keep that when adding one.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto parsed = parseOptions(c.args);
    // The streamed std::get runs only when the assertion fails, that is, when the string is there
    // to print. As an ASSERT it also stops the test before the next line would throw.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    const Options& o = std::get<Options>(parsed);
    EXPECT_TRUE(o.ptt.enabled);
    // The defaults are applied here and not taken from the parser's result, so what is compared is
    // what both steps give together.
    const PttPort p = withDefaults(o.ptt.port);
    EXPECT_EQ(p.kind, c.port.kind);
    EXPECT_EQ(p.rigModel, c.port.rigModel);
    EXPECT_EQ(p.rigPort, c.port.rigPort);
    EXPECT_EQ(p.rigSpeed, c.port.rigSpeed);
    EXPECT_EQ(p.port, c.port.port);
    EXPECT_EQ(p.inverted, c.port.inverted);
    EXPECT_EQ(p.line, c.port.line);
  }
}

TEST(PttOptions, TimesAndScope) {
  // Every time differs from its default, so an option that was ignored would show.
  const auto parsed = parseOptions({"--ptt", "rigctld", "--ptt-lead", "120", "--ptt-tail", "0", "--ptt-scope",
                                    "transmissions", "--tx-limit", "300", "--tx-rest", "15"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
  const Options& o = std::get<Options>(parsed);
  EXPECT_EQ(o.ptt.scope, PttScope::Transmissions);
  const PttTimes t = pttTimesOf(o.ptt);
  // 120 / 1.716 is 69.93, so the conversion must not cut off the fraction, which would give 69.
  EXPECT_EQ(t.lead, 70u);  // 120 ms of 1.716 ms periods
  // A tail of 0 is accepted and stays 0; it does not fall back to the default of 50 ms.
  EXPECT_EQ(t.tail, 0u);
  EXPECT_EQ(t.limit, periodsOfSeconds(300));
  EXPECT_EQ(t.rest, periodsOfSeconds(15));
  // No limit, no rest.
  EXPECT_EQ(pttTimesOf(std::get<Options>(parseOptions({"--ptt", "rigctld", "--tx-rest", "20"})).ptt).rest, 0u);
}

// Each refusal is one line naming what is wrong.
TEST(PttOptions, Refused) {
  struct Case {
    Args args;
    // A part of the refusal, found anywhere in the line, so a row can check just the words that
    // matter to it.
    const char* says;
  };
  // Each row should break one rule only, or the line might report another. Numbers sit outside
  // their range: 2001 ms against 2000, GPIO 9 against 8, a limit of 5 s against 10, ports 0 and
  // 99999 against 1 to 65535. Where two options are misplaced, as --tx-limit and --ptt-scope
  // without --ptt, the text leaves open which one is named.
  const Case cases[] = {
      {{"--ptt", "vox"}, "--ptt: must be cat, rts, dtr, cm108, gpio or rigctld, not 'vox'"},
      {{"--ptt-lead", "20"}, "--ptt-lead needs --ptt KIND"},
      {{"--tx-limit", "60", "--ptt-scope", "activity"}, "needs --ptt KIND"},
      {{"--ptt", "cat"}, "--ptt cat needs --rig-model N"},
      {{"--ptt", "cat", "--rig-model", "0"}, "--rig-model: must be a Hamlib rig model number"},
      {{"--ptt", "cat", "--rig-model", "1", "--ptt-port", "/dev/ttyS0"}, "takes its port as --rig-port"},
      {{"--ptt", "rts"}, "--ptt rts needs --ptt-port DEVICE"},
      {{"--ptt", "cm108"}, "--ptt cm108 needs --ptt-port DEVICE"},
      {{"--ptt", "cm108", "--ptt-port", "/dev/hidraw0", "--ptt-line", "9"}, "GPIO number from 1 to 8"},
      {{"--ptt", "gpio"}, "--ptt gpio needs --ptt-line OFFSET"},
      {{"--ptt", "rigctld", "--rig-model", "2"}, "are for --ptt cat, not --ptt rigctld"},
      {{"--ptt", "rigctld", "--ptt-invert"}, "--ptt-invert is for rts, dtr and gpio"},
      {{"--ptt", "rts", "--ptt-port", "/dev/ttyS0", "--ptt-line", "2"}, "--ptt-line is for cm108 and gpio"},
      {{"--ptt", "rigctld", "--ptt-lead", "2001"}, "--ptt-lead: must be a number of milliseconds from 0 to 2000"},
      {{"--ptt", "rigctld", "--ptt-tail", "-1"}, "--ptt-tail: must be"},
      {{"--ptt", "rigctld", "--ptt-scope", "all"}, "--ptt-scope: must be activity or transmissions"},
      {{"--ptt", "rigctld", "--tx-limit", "5"}, "--tx-limit: must be a number of seconds from 10 to 86400"},
      {{"--ptt", "rigctld", "--tx-rest", "0"}, "--tx-rest: must be"},
      {{"--ptt", "cat", "--rig-model", "1", "--rig-speed", "fast"}, "--rig-speed: must be a serial speed"},
      {{"--ptt", "rigctld", "--audio-api", "none"}, "no carrier is keyed without sound"},
      // rigctld's address is checked with the options, not when it is opened.
      {{"--ptt", "rigctld", "--ptt-port", "127.0.0.1:99999"},
       "--ptt-port of --ptt rigctld must be HOST or HOST:PORT with a port from 1 to 65535 ([ADDRESS]:PORT for IPv6), "
       "not '127.0.0.1:99999'"},
      {{"--ptt", "rigctld", "--ptt-port", "127.0.0.1:"}, "not '127.0.0.1:'"},
      {{"--ptt", "rigctld", "--ptt-port", "127.0.0.1:0"}, "not '127.0.0.1:0'"},
      {{"--ptt", "rigctld", "--ptt-port", "127.0.0.1:45x"}, "not '127.0.0.1:45x'"},
      {{"--ptt", "rigctld", "--ptt-port", ":4532"}, "not ':4532'"},
      {{"--ptt", "rigctld", "--ptt-port", "[::1]:"}, "not '[::1]:'"},
      {{"--ptt", "rigctld", "--ptt-port", "[::1"}, "not '[::1'"},
      {{"--ptt", "rigctld", "--unattended", "--offline", "60", "--record", "a.wav"}, "not with --offline"},
  };
  for (const auto& c : cases) {
    // The expected text names the row in a failure, as several rows start with the same arguments.
    SCOPED_TRACE(c.says);
    const auto parsed = parseOptions(c.args);
    // Stops here if the options were accepted, since std::get on the next line would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    const std::string& line = std::get<std::string>(parsed);
    // On a mismatch the whole refusal is printed, so the actual wording can be compared with the
    // expected part.
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace cw
