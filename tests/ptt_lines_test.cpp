// SPDX-License-Identifier: GPL-3.0-or-later
// The PTT lines behind their kernel seams: serial RTS/DTR cannot be seen on a
// pseudo-terminal (it has no modem lines) and this machine has no GPIO chip, so
// the calls the line logic makes are recorded and checked instead.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/transmitter/gpio_ptt.h"
#include "platform/transmitter/serial_ptt.h"

namespace cw {
namespace {

// Records every call as a word: "open", "assert RTS", "clear DTR", "hupcl on",
// "crash clear RTS", "close"...
struct Log {
  // Both fakes append here, and the tests compare the whole vector, so an extra, missing or
  // reordered call fails just as a wrong one does.
  std::vector<std::string> calls;
  // Matched against the whole word: "clear RTS" fails the clearing of the line but leaves "crash
  // clear RTS" alone.
  std::string failOn;  // a call that fails
};

// Compares for equality rather than testing bits, so a call that names both lines at once becomes
// "?" and matches no expected word.
std::string lineName(int lines) { return lines == TIOCM_RTS ? "RTS" : lines == TIOCM_DTR ? "DTR" : "?"; }

// Keeps only a reference to the log, because the port itself is handed over to SerialPtt. The Log
// must outlive the SerialPtt, whose destructor still makes calls that are recorded.
class FakeModemPort final : public ModemPort {
 public:
  explicit FakeModemPort(Log& log) : log_(log) {}
  std::string open() override { return record("open"); }
  std::string setLines(int lines, bool asserted) override {
    return record(std::string(asserted ? "assert " : "clear ") + lineName(lines));
  }
  std::string dropLinesOnClose(bool drop) override { return record(drop ? "hupcl on" : "hupcl off"); }
  void close() override { record("close"); }
  // An arbitrary fixed number; armCrashUnkey() checks that the crash action carries this same
  // descriptor.
  int fd() const override { return 7; }
  // The action is recorded as the level it would leave on the line: setting modem lines is
  // "assert", any other kind counts as "clear". The result of record() is dropped, so failOn has
  // no effect here.
  void armCrashUnkey(const CrashUnkey& u) override {
    EXPECT_EQ(u.fd, 7);
    record(std::string("crash ") + (u.kind == CrashUnkey::Kind::SetModemLines ? "assert " : "clear ") +
           lineName(u.modemLines));
  }
  void disarmCrashUnkey() override { record("disarm"); }

 private:
  // Logs before it decides on failure, so a call that fails is still seen in the log.
  std::string record(std::string call) {
    log_.calls.push_back(call);
    return call == log_.failOn ? "gone" : "";
  }
  Log& log_;
};

// Each list holds only the calls made since the step before, as the test empties the log between
// steps.
struct SerialCase {
  int line;
  bool inverted;
  std::vector<std::string> open, key, unkey, close;
};

// The crash action is armed last, once the port is open and the line stands at its unkeyed level.
// With RTS not inverted, unkeyed is "clear RTS", which is also where a hang-up on close leaves the
// line, hence "hupcl on".
const SerialCase kSerial[] = {
    {TIOCM_RTS, false, {"disarm", "open", "clear RTS", "hupcl on", "crash clear RTS"}, {"assert RTS"}, {"clear RTS"},
     {"clear RTS", "disarm", "close"}},
    {TIOCM_DTR, false, {"disarm", "open", "clear DTR", "hupcl on", "crash clear DTR"}, {"assert DTR"}, {"clear DTR"},
     {"clear DTR", "disarm", "close"}},
    // Inverted: asserted while unkeyed, and kept asserted when the port closes.
    {TIOCM_RTS, true, {"disarm", "open", "assert RTS", "hupcl off", "crash assert RTS"}, {"clear RTS"},
     {"assert RTS"}, {"assert RTS", "disarm", "close"}},
    {TIOCM_DTR, true, {"disarm", "open", "assert DTR", "hupcl off", "crash assert DTR"}, {"clear DTR"},
     {"assert DTR"}, {"assert DTR", "disarm", "close"}},
};

TEST(SerialPtt, UnkeyedFirstThenKeyedAndUnkeyedByItsLine) {
  for (const auto& c : kSerial) {
    SCOPED_TRACE(lineName(c.line) + (c.inverted ? " inverted" : ""));
    Log log;
    {
      // The constructor alone must make every call in c.open; no setPtt() is needed to reach the
      // unkeyed level.
      SerialPtt ptt(std::make_unique<FakeModemPort>(log), c.line, c.inverted, "test");
      EXPECT_EQ(log.calls, c.open);
      log.calls.clear();
      EXPECT_EQ(ptt.setPtt(true), "");
      EXPECT_EQ(log.calls, c.key);
      log.calls.clear();
      EXPECT_EQ(ptt.setPtt(false), "");
      EXPECT_EQ(log.calls, c.unkey);
      log.calls.clear();
    }
    // The block has ended, so these are the destructor's calls: it sets the unkeyed level once
    // more, although setPtt(false) already did, and disarms before it closes.
    EXPECT_EQ(log.calls, c.close);
  }
}

TEST(SerialPtt, APortThatCannotBeOpenedOrSetIsRefusedWithOneLine) {
  // Three successive steps of opening, each failing in turn; whichever fails, the constructor must
  // throw.
  for (const char* fail : {"open", "clear RTS", "hupcl on"}) {
    SCOPED_TRACE(fail);
    Log log;
    log.failOn = fail;
    try {
      SerialPtt ptt(std::make_unique<FakeModemPort>(log), TIOCM_RTS, false, "RTS of /dev/ttyUSB9");
      FAIL() << "opened";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("RTS of /dev/ttyUSB9"), std::string::npos) << what;
      // The port's own reason ends the message: ": gone" is six characters.
      EXPECT_EQ(what.substr(what.size() - 6), ": gone") << what;
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

// A line that fails is closed; the next call opens the port again, unkeyed
// first, then sets what was asked.
TEST(SerialPtt, AFailedPortIsOpenedAgainUnkeyedAtTheNextCall) {
  Log log;
  SerialPtt ptt(std::make_unique<FakeModemPort>(log), TIOCM_DTR, false, "DTR");
  // Set only after the constructor has run, so the opening succeeds and the keying is the first
  // call to fail.
  log.failOn = "assert DTR";
  // A failure after opening is returned as text, not thrown as it is from the constructor.
  EXPECT_EQ(ptt.setPtt(true), "DTR: gone");
  log.failOn.clear();
  // Drops the words of the first opening and of the failure, so the list below starts with the
  // second opening.
  log.calls.clear();
  EXPECT_EQ(ptt.setPtt(true), "");
  const std::vector<std::string> again = {"disarm", "open", "clear DTR", "hupcl on", "crash clear DTR", "assert DTR"};
  EXPECT_EQ(log.calls, again);
}

TEST(SerialPtt, LevelOfTheLine) {
  // The line is asserted exactly when the two arguments differ; all four combinations are checked.
  EXPECT_TRUE(SerialPtt::asserted(true, false));
  EXPECT_FALSE(SerialPtt::asserted(false, false));
  EXPECT_FALSE(SerialPtt::asserted(true, true));
  EXPECT_TRUE(SerialPtt::asserted(false, true));
}

// --- GPIO ---------------------------------------------------------------------

TEST(GpioPtt, TheRequestAsksForAnOutputAlreadyUnkeyed) {
  for (bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    const gpio_v2_line_request r = gpioPttRequest(17, inverted);
    EXPECT_EQ(r.num_lines, 1u);
    EXPECT_EQ(r.offsets[0], 17u);
    EXPECT_TRUE(r.config.flags & GPIO_V2_LINE_FLAG_OUTPUT);
    // Inversion is left to the kernel through the active-low flag, so the values stay logical: 1
    // is keyed and 0 unkeyed for either polarity.
    EXPECT_EQ(bool(r.config.flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW), inverted);
    EXPECT_FALSE(r.config.flags & GPIO_V2_LINE_FLAG_INPUT);
    // The first value is set by the request itself: inactive, so no pulse.
    ASSERT_EQ(r.config.num_attrs, 1u);
    EXPECT_EQ(r.config.attrs[0].attr.id, unsigned(GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES));
    EXPECT_EQ(r.config.attrs[0].attr.values, 0u);
    EXPECT_EQ(r.config.attrs[0].mask, 1u);
    EXPECT_STREQ(r.consumer, "cwstation ptt");
  }
  EXPECT_EQ(gpioPttValues(true).bits, 1u);
  EXPECT_EQ(gpioPttValues(false).bits, 0u);
  EXPECT_EQ(gpioPttValues(true).mask, 1u);
}

class FakeChip final : public GpioChip {
 public:
  explicit FakeChip(Log& log) : log_(log) {}
  // Hands out descriptor 9, which set() and armCrashUnkey() then expect back. It succeeds whatever
  // failOn says; only set() can fail.
  std::string request(gpio_v2_line_request& r, int& fd) override {
    log_.calls.push_back("request " + std::to_string(r.offsets[0]));
    fd = 9;
    return {};
  }
  std::string set(int fd, const gpio_v2_line_values& v) override {
    EXPECT_EQ(fd, 9);
    log_.calls.push_back(v.bits ? "set 1" : "set 0");
    return log_.failOn == log_.calls.back() ? "gone" : "";
  }
  void release(int) override { log_.calls.push_back("release"); }
  // The ioctl's argument travels as raw bytes in the crash action and is copied back into its
  // struct to be read. Only an ioctl that sets bit 0 to 0 is logged as "crash 0"; anything else
  // shows as "crash ?".
  void armCrashUnkey(const CrashUnkey& u) override {
    gpio_v2_line_values v;
    std::memcpy(&v, u.bytes, sizeof v);
    EXPECT_EQ(u.request, static_cast<unsigned long>(GPIO_V2_LINE_SET_VALUES_IOCTL));
    EXPECT_EQ(u.fd, 9);
    log_.calls.push_back(u.kind == CrashUnkey::Kind::Ioctl && v.bits == 0 && v.mask == 1 ? "crash 0" : "crash ?");
  }
  void disarmCrashUnkey() override { log_.calls.push_back("disarm"); }

 private:
  Log& log_;
};

TEST(GpioPtt, KeyedUnkeyedAndUnkeyedByACrashAndAtTheEnd) {
  Log log;
  {
    GpioPtt ptt(std::make_unique<FakeChip>(log), 4, false, "line 4");
    EXPECT_EQ(ptt.setPtt(true), "");
    EXPECT_EQ(ptt.setPtt(false), "");
    log.failOn = "set 1";
    EXPECT_EQ(ptt.setPtt(true), "line 4: gone");
    log.failOn.clear();
    EXPECT_EQ(ptt.setPtt(true), "");
  }
  // The fifth word is the "set 1" that fails: the line is disarmed and released with no "set 0"
  // tried on it. The next setPtt(true) requests it afresh, arms the crash action and keys. The
  // last three words come from the destructor.
  const std::vector<std::string> expected = {"request 4", "crash 0", "set 1",   "set 0",   "set 1", "disarm",
                                             "release",   "request 4", "crash 0", "set 1", "set 0", "disarm",
                                             "release"};
  EXPECT_EQ(log.calls, expected);
}

}  // namespace
}  // namespace cw
